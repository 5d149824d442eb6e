// The parts of the clock that only format what the system's calls give (clock.h); the same on
// every system.
#include "platform/clock.h"

#include <cstdio>

namespace platform {

const char* const weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

long utc_offset(std::int64_t seconds) {
    LocalTime parts;
    return local_time(seconds, parts) != 0 ? parts.utc_offset : 0L;
}

std::string date_text(std::int64_t seconds) {
    LocalTime t;
    local_time(seconds, t);
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", weekday_names[t.weekday % 7],
                  month_names[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
    return text;
}

std::string date_text_now() {
    return date_text(now_seconds());
}

}  // namespace platform
