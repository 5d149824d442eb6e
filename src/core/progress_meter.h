// ProgressMeter: what a long transfer shows of itself on one line that is rewritten in place.
// The meter only decides: it takes byte counts and clock readings and gives the text to write
// (or nothing); whether and where it is written is its caller's business (ProgressDisplay).
//
// A transfer shows a line once it has moved more than kShowAfterBytes or has run kShowAfterMs,
// and then at most one line per kRedrawMs. A line starts with '\r' and covers the previous one
// with blanks where it is shorter:
//
//     sending  45.2 MB / 100.0 MB  45%  38.1 MB/s
//     receiving  3.0 MB  1.2 MB/s                     (total unknown)
//
// Sizes are in units of 1024 (B, KB, MB, GB); the rate is the average since the start.
// finish() gives the last line, with the final figures and a line end, when any was shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class ProgressMeter {
public:
    static constexpr std::uint64_t kShowAfterBytes = std::uint64_t{1} << 20;
    static constexpr std::int64_t kShowAfterMs = 2000;
    static constexpr std::int64_t kRedrawMs = 250;

    // `verb` starts the line ("sending"); `total` is the transfer's size, 0 when unknown;
    // `start_ms` the clock reading at its start.
    ProgressMeter(std::string verb, std::uint64_t total, std::int64_t start_ms);

    // The transfer's size, once it is known (0: unknown).
    void set_total(std::uint64_t total) { total_ = total; }

    // The line to write now that `done` bytes have moved at clock reading `now_ms`, or nothing.
    std::optional<std::string> update(std::uint64_t done, std::int64_t now_ms);
    // The closing line (ending in '\n') when a line was ever shown, else nothing.
    std::optional<std::string> finish(std::uint64_t done, std::int64_t now_ms);

    bool shown() const { return last_drawn_ms_.has_value(); }

private:
    std::string line(std::uint64_t done, std::int64_t now_ms);

    std::string verb_;
    std::uint64_t total_;
    std::int64_t start_ms_;
    std::optional<std::int64_t> last_drawn_ms_;
    std::size_t last_width_ = 0;
    bool finished_ = false;
};

// "512 B", "1.5 KB", "45.2 MB", "2.0 GB".
std::string byte_amount_text(std::uint64_t bytes);
