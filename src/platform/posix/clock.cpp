/*
 * Turns the system clocks into plain integers: wall-clock time for dates, and a monotonic count
 * relative to program start for elapsed time, which setting the system clock does not move.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {

std::int64_t monotonic_milliseconds() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Taken while the program starts up (static initialisation of this file).
const std::int64_t program_start_ms = monotonic_milliseconds();

}  // namespace

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(::time(nullptr));
}

int local_time(std::int64_t seconds, LocalTime& out) {
    out = LocalTime{};
    ::tzset();  // TZ may have changed since the last call
    const time_t moment = static_cast<time_t>(seconds);
    struct tm parts {};
    if (::localtime_r(&moment, &parts) == nullptr) return 0;
    // tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024,
    // month 1.
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.weekday = parts.tm_wday;
    out.utc_offset = parts.tm_gmtoff;
    return 1;
}

std::int64_t milliseconds_since_start() {
    return monotonic_milliseconds() - program_start_ms;
}

void sleep_milliseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec wait {};
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
    wait.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    // nanosleep writes the time left back into wait, so an interrupted sleep goes on from there
    // instead of starting over.
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
