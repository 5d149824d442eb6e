/*
 * Builds the text of a one-line progress display but writes nothing itself; the caller passes in
 * the byte count and the time. update() decides whether a redraw is due, line() composes it, and
 * finish() closes it. last_drawn_ms_ stays empty until the first draw, and both entry points
 * depend on that.
 */
#include "core/progress_meter.h"

#include <cstdio>
#include <iterator>
#include <utility>

ProgressMeter::ProgressMeter(std::string verb, std::uint64_t total, std::int64_t start_ms)
    : verb_(std::move(verb)), total_(total), start_ms_(start_ms) {}

std::string byte_amount_text(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double amount = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // 1023.96 KB would print as "1024.0 KB": such an amount is already the next unit's.
    while (amount >= 1023.95 && unit + 1 < std::size(kUnits)) {
        // 1536 bytes give 1.5 and "1.5 KB"; 1048576 bytes pass through 1024.0 KB to "1.0 MB".
        // Amounts beyond the last unit stay in TB.
        amount /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
    return text;
}

std::string ProgressMeter::line(std::uint64_t done, std::int64_t now_ms) {
    std::string text = verb_ + "  " + byte_amount_text(done);
    if (total_ > 0) {
        // 100% only once the whole total has moved.
        std::uint64_t percent = 100;
        if (done < total_) {
            percent = static_cast<std::uint64_t>(static_cast<double>(done) * 100.0 /
                                                 static_cast<double>(total_));
            // For huge totals the floating-point quotient can round up to 100 before the last byte
            // has moved.
            if (percent > 99) percent = 99;
        }
        text += " / " + byte_amount_text(total_) + "  " + std::to_string(percent) + "%";
    }
    const std::int64_t elapsed_ms = now_ms - start_ms_;
    // No time elapsed means no rate, which also avoids dividing by zero. 2048 bytes in 500 ms give
    // 4096, shown as "4.0 KB/s".
    if (elapsed_ms > 0) {
        const double rate = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed_ms);
        text += "  " + byte_amount_text(static_cast<std::uint64_t>(rate)) + "/s";
    }
    // The carriage return only overwrites, so a shorter line needs blanks over the old tail: 17
    // characters after 20 get 3 spaces. The width is taken before padding, so blanks don't count
    // next time.
    const std::size_t width = text.size();
    if (width < last_width_) text.append(last_width_ - width, ' ');
    last_width_ = width;
    return "\r" + text;
}

std::optional<std::string> ProgressMeter::update(std::uint64_t done, std::int64_t now_ms) {
    if (finished_) return std::nullopt;
    if (!last_drawn_ms_) {
        // The first draw waits until either threshold is passed, so short transfers show nothing.
        if (done <= kShowAfterBytes && now_ms - start_ms_ < kShowAfterMs) return std::nullopt;
    } else if (now_ms - *last_drawn_ms_ < kRedrawMs) {
        return std::nullopt;
    }
    last_drawn_ms_ = now_ms;
    return line(done, now_ms);
}

std::optional<std::string> ProgressMeter::finish(std::uint64_t done, std::int64_t now_ms) {
    // If no line was ever drawn, there is none to end.
    if (finished_ || !last_drawn_ms_) return std::nullopt;
    finished_ = true;
    return line(done, now_ms) + "\n";
}
