// The progress meter's decisions: when a transfer starts to show a line, how often it is
// redrawn, what the line says, and how it ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/progress_meter.h"

namespace {

constexpr std::uint64_t kMB = 1024 * 1024;

// One reading given to the meter and the text it must give back ("" for nothing).
struct Step {
    // The running total so far, not the amount added since the step before.
    std::uint64_t done;
    std::int64_t now_ms;
    std::string shown;
    bool finish = false;
};

struct Transfer {
    const char* name;
    const char* verb;
    std::uint64_t total;
    std::vector<Step> steps;
};

TEST(ProgressMeter, ShowsLongTransfersAtAFewLinesASecondAndEndsTheLine) {
    // Speeds are averages since the start: 2 MB after 750 ms is 2.67, shown as 2.7 MB/s. The
    // reading at 700 ms comes 200 ms after the line shown at 500 and stays silent, while the one
    // at 750 is exactly 250 ms after it. In the shorter-line case "3 B/s" is three characters less
    // than "3.0 MB/s", hence three blanks; the closing line follows an equally long one and needs
    // none. The failed transfer's last step shows that a finished meter stays silent.
    const Transfer runs[] = {
        {"small and quick: never a line, not even at the end", "sending", 900 * 1024,
         {{512 * 1024, 100, ""}, {900 * 1024, 300, "", true}}},
        {"past 1 MB: shown, then at most every 250 ms, then closed", "sending", 4 * kMB,
         {{kMB, 100, ""},
          {kMB + 1, 500, "\rsending  1.0 MB / 4.0 MB  25%  2.0 MB/s"},
          {2 * kMB, 700, ""},
          {2 * kMB, 750, "\rsending  2.0 MB / 4.0 MB  50%  2.7 MB/s"},
          {4 * kMB, 1000, "\rsending  4.0 MB / 4.0 MB  100%  4.0 MB/s\n", true}}},
        {"slow: shown after 2 s whatever the amount; total unknown", "receiving", 0,
         {{10, 1999, ""},
          {10, 2000, "\rreceiving  10 B  5 B/s"},
          {30, 4000, "\rreceiving  30 B  7 B/s\n", true}}},
        {"a shorter line covers the end of the longer one before it", "sending", 0,
         {{3 * kMB, 1000, "\rsending  3.0 MB  3.0 MB/s"},
          {3 * kMB, 1000000000, "\rsending  3.0 MB  3 B/s   "},
          {3 * kMB, 1000000000, "\rsending  3.0 MB  3 B/s\n", true}}},
        {"100% only once everything moved; more than the total stays 100%", "sending", 2 * kMB,
         {{2 * kMB - 1, 1000, "\rsending  2.0 MB / 2.0 MB  99%  2.0 MB/s"},
          {2 * kMB + 7, 2000, "\rsending  2.0 MB / 2.0 MB  100%  1.0 MB/s"}}},
        {"a failed transfer ends with what it moved", "sending", 10 * kMB,
         {{3 * kMB, 1000, "\rsending  3.0 MB / 10.0 MB  30%  3.0 MB/s"},
          {3 * kMB, 1100, "\rsending  3.0 MB / 10.0 MB  30%  2.7 MB/s\n", true},
          {4 * kMB, 2000, ""}}},
    };
    for (const Transfer& run : runs) {
        SCOPED_TRACE(run.name);
        // The meter starts at time 0, so each step's now_ms is also the time elapsed.
        ProgressMeter meter(run.verb, run.total, 0);
        for (const Step& step : run.steps) {
            // The steps of a run share one meter, since the interval and the padding depend on the
            // line shown before.
            const std::optional<std::string> got =
                step.finish ? meter.finish(step.done, step.now_ms) : meter.update(step.done, step.now_ms);
            EXPECT_EQ(got.value_or(""), step.shown) << step.done << " bytes at " << step.now_ms << " ms";
        }
    }
}

TEST(ProgressMeter, AmountsInUnitsOf1024) {
    // One byte under 1 MB is 1023.999 KB, which one decimal would round to 1024.0, so the next
    // unit has to be chosen.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {kMB - 1, "1.0 MB"},  // not "1024.0 KB"
        {45 * kMB + kMB / 5, "45.2 MB"},
        {3 * 1024 * kMB / 2, "1.5 GB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(byte_amount_text(bytes), text) << bytes;
}

}  // namespace
