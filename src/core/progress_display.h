// ProgressDisplay: a ProgressMeter at work on standard error, for a transfer that may be long
// (a message with its attachments being sent, a message being retrieved). It shows nothing at
// all unless standard error is a terminal, and never writes to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/progress_meter.h"

class ProgressDisplay {
public:
    // `verb` starts the line ("sending"); `total` 0 when unknown (set_total may tell it later).
    ProgressDisplay(const char* verb, std::uint64_t total);
    // Ends the line when one was shown.
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // False when nothing will be shown (standard error is not a terminal).
    bool active() const { return meter_.has_value(); }
    // The transfer's size, once it is known.
    void set_total(std::uint64_t total);
    // `bytes` more have moved.
    void advance(std::uint64_t bytes) {
        if (!meter_) return;
        done_ += bytes;
        if (done_ - looked_at_ >= kLookEvery) look();
    }
    // The last line with its line end, when a line was shown.
    void finish();

private:
    // The clock is read once per this many bytes, not at every line of a retrieved message.
    static constexpr std::uint64_t kLookEvery = 16 * 1024;

    void look();
    void show(const std::string& text);

    std::optional<ProgressMeter> meter_;
    std::uint64_t done_ = 0;
    std::uint64_t looked_at_ = 0;
};
