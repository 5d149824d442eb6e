/*
 * Turns a moment into the Date header line by way of the platform's local time, and narrows 64-bit
 * byte counts to 32 bits.
 */
#include "mime/message_data.h"

#include <cstdio>
#include <limits>

#include "platform/clock.h"

std::string date_header_line(std::int64_t seconds) {
    platform::LocalTime t;
    platform::local_time(seconds, t);
    long offset = t.utc_offset;
    const char* sign = offset < 0 ? "-" : "+";
    // The sign is taken before this, so the division works on a positive number: -12600 seconds
    // gives 3 * 100 + 30 = 330, printed as -0330.
    if (offset < 0) offset = -offset;
    const long zone = offset / 3600 * 100 + offset % 3600 / 60;
    char line[128];
    // Month 1 picks entry 0 of the names and month 12 entry 11.
    std::snprintf(line, sizeof line, "Date: %s, %02d %s %d %02d:%02d:%02d %s%04ld\r\n",
                  platform::weekday_names[t.weekday % 7], t.day,
                  platform::month_names[(t.month + 11) % 12], t.year, t.hour, t.minute, t.second,
                  sign, zone);
    return line;
}

std::int32_t clamp_byte_count(std::int64_t bytes) {
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    if (bytes < 0) return 0;
    return static_cast<std::int32_t>(bytes > most ? most : bytes);
}
