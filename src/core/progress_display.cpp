/*
 * Feeds byte counts and clock readings to a ProgressMeter and writes whatever text it returns to
 * standard error. Without a terminal meter_ stays empty, which turns the public calls into no-ops.
 */
#include "core/progress_display.h"

#include <cstdio>
#include <iostream>

#include "platform/clock.h"
#include "platform/console.h"

ProgressDisplay::ProgressDisplay(const char* verb, std::uint64_t total) {
    if (platform::stderr_is_terminal())
        meter_.emplace(verb, total, platform::milliseconds_since_start());
}

// Harmless after an explicit finish(), since the meter gives its closing line only once.
ProgressDisplay::~ProgressDisplay() { finish(); }

void ProgressDisplay::set_total(std::uint64_t total) {
    if (meter_) meter_->set_total(total);
}

// Uses meter_ unchecked: callers must have made sure it exists, as advance() does.
void ProgressDisplay::look() {
    looked_at_ = done_;
    if (std::optional<std::string> text = meter_->update(done_, platform::milliseconds_since_start()))
        show(*text);
}

void ProgressDisplay::finish() {
    if (!meter_) return;
    if (std::optional<std::string> text = meter_->finish(done_, platform::milliseconds_since_start()))
        show(*text);
}

void ProgressDisplay::show(const std::string& text) {
    // What the run wrote to standard output before comes first on a shared terminal.
    std::cout.flush();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
