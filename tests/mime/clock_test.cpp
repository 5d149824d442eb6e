// The platform clock: local broken-down time with the real zone offset, the 24-character date
// text, and the millisecond count with its sleep.
#include <gtest/gtest.h>

#include <ctime>

#include "mime_test_support.h"
#include "platform/clock.h"

namespace {

TEST(Clock, LocalTimeFollowsDaylightSavingAndMinuteZones) {
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the cases below are compiled on Windows but not run.
    GTEST_SKIP() << "the Windows clock follows the system's time zone, which TZ does not set";
#endif
    // The offset is in seconds east of UTC, the opposite sign to the TZ text: "CET-1" gives 3600
    // and "NST3:30" gives -12600.
    struct Case {
        const char* zone;
        std::int64_t moment;
        long offset;
        int hour, minute;
    };
    // The moment 1609848000 is 12:00 UTC, so 12600 seconds less gives 8:30. The two CET rows share
    // one zone text and differ by the hour of summer time.
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 884942430, 3600, 10, 20},   // 16 Jan 1998, winter
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1625140800, 7200, 14, 0},   // 1 Jul 2021, summer
        {"NST3:30", 1609848000, -12600, 8, 30},
        {"UTC0", 1609848000, 0, 12, 0},
    };
    for (const Case& c : cases) {
        mime_test::ZoneSetting zone(c.zone);
        platform::LocalTime t;
        // The fields of t are read only after local_time has reported success with 1.
        ASSERT_EQ(platform::local_time(c.moment, t), 1);
        EXPECT_EQ(t.utc_offset, c.offset) << c.zone;
        EXPECT_EQ(platform::utc_offset(c.moment), c.offset) << c.zone;
        EXPECT_EQ(t.hour, c.hour) << c.zone;
        EXPECT_EQ(t.minute, c.minute) << c.zone;
    }
}

TEST(Clock, DateTextIsTwentyFourCharactersWithALeadingZeroDay) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows clock follows the system's time zone, which TZ does not set";
#endif
    // This zone has no summer time, so the July moment, 12:00 UTC, reads 13:00.
    mime_test::ZoneSetting zone("XXX-1");
    EXPECT_EQ(platform::date_text(884942430), "Fri Jan 16 10:20:30 1998");
    // The day is padded with a zero, where the C library's ctime would put a blank.
    EXPECT_EQ(platform::date_text(1625140800), "Thu Jul 01 13:00:00 2021");
    EXPECT_EQ(platform::date_text(0), "Thu Jan 01 01:00:00 1970");
    EXPECT_EQ(platform::date_text_now().size(), 24u);
}

TEST(Clock, NowMillisecondsAndSleep) {
    // Reading the time first makes it a lower bound; the extra second below allows for the clock
    // ticking over between the two calls.
    const auto before = static_cast<std::int64_t>(std::time(nullptr));
    const std::int64_t now = platform::now_seconds();
    EXPECT_GE(now, before);
    EXPECT_LE(now, before + 1);

    const std::int64_t start = platform::milliseconds_since_start();
    EXPECT_GE(start, 0);
    platform::sleep_milliseconds(60);
    const std::int64_t waited = platform::milliseconds_since_start() - start;
    EXPECT_GE(waited, 60);
    // The upper limit is generous so that a busy machine does not fail the test.
    EXPECT_LT(waited, 2000);
}

}  // namespace
