#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdio>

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

const char* const weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t now_seconds() {
    return static_cast<std::int64_t>(::time(nullptr));
}

int local_time(std::int64_t seconds, LocalTime& out) {
    out = LocalTime{};
    ::tzset();  // TZ may have changed since the last call
    const time_t moment = static_cast<time_t>(seconds);
    struct tm parts {};
    if (::localtime_r(&moment, &parts) == nullptr) return 0;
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

long utc_offset(std::int64_t seconds) {
    LocalTime parts;
    return local_time(seconds, parts) != 0 ? parts.utc_offset : 0L;
}

std::int64_t milliseconds_since_start() {
    return monotonic_milliseconds() - program_start_ms;
}

void sleep_milliseconds(std::int64_t milliseconds) {
    if (milliseconds <= 0) return;
    struct timespec wait {};
    wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
    wait.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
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
