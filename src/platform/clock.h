// Time services of the platform layer: the current time, local broken-down time with the
// zone's real offset from UTC, a millisecond count since the program started, a sleep, and
// the 24-character date text that reports and pages show.
// The implementations live in posix/clock.cpp and win32/clock.cpp; the texts in clock_text.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Seconds since 1 January 1970 00:00:00 UTC.
std::int64_t now_seconds();

// One moment in the local zone.
struct LocalTime {
    int year = 1970;        // four digits, e.g. 1998
    int month = 1;          // 1 to 12
    int day = 1;            // day of the month, 1 to 31
    int hour = 0;           // 0 to 23
    int minute = 0;         // 0 to 59
    int second = 0;         // 0 to 60 (a leap second)
    int weekday = 4;        // 0 Sunday to 6 Saturday
    long utc_offset = 0;    // seconds east of UTC at this moment, daylight saving included
};

// Breaks `seconds` (since 1970) down in the local zone, after refreshing the zone settings
// from the environment (TZ) and the system. Results: 1 and `out` filled; 0 when the moment
// cannot be represented (`out` then holds the UTC epoch).
int local_time(std::int64_t seconds, LocalTime& out);

// The local zone's offset from UTC at the moment `seconds`, in seconds east of UTC: daylight
// saving time and zones with minutes (+0530, -0330) included. 0 when it cannot be had.
long utc_offset(std::int64_t seconds);

// Milliseconds since the program started (from a steady clock, never going backwards).
std::int64_t milliseconds_since_start();

// Suspends the program for `milliseconds` (nothing for 0 or less).
void sleep_milliseconds(std::int64_t milliseconds);

// Day and month names of the texts below, in English.
extern const char* const weekday_names[7];  // "Sun" .. "Sat"
extern const char* const month_names[12];   // "Jan" .. "Dec"

// The local date and time of `seconds` as exactly 24 characters:
// weekday, month, day of month with a leading zero, hh:mm:ss and the year, one blank apart,
// e.g. "Fri Jan 16 10:20:30 1998".
std::string date_text(std::int64_t seconds);
// date_text of the current time.
std::string date_text_now();

}  // namespace platform
