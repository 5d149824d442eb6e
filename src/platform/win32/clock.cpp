#include "platform/clock.h"

#include <windows.h>

#include <chrono>

// The local zone is the system's, read afresh for each moment through the Windows time zone
// calls with the rules of that moment's year (zones whose rules changed over the years come
// out right). TZ is not read: on Windows the zone belongs to the system's settings.

namespace platform {

namespace {

// 100-nanosecond steps from 1601 to 1970, and per second.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;
constexpr std::int64_t kStepsPerSecond = 10000000LL;

std::int64_t steps_of(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime);
}

FILETIME file_time(std::int64_t steps) {
    FILETIME time {};
    time.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(steps) & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(steps) >> 32);
    return time;
}

using Steady = std::chrono::steady_clock;

// Taken while the program starts up (static initialisation of this file).
const Steady::time_point program_start = Steady::now();

}  // namespace

std::int64_t now_seconds() {
    FILETIME now {};
    ::GetSystemTimeAsFileTime(&now);
    return (steps_of(now) - kEpochSteps) / kStepsPerSecond;
}

int local_time(std::int64_t seconds, LocalTime& out) {
    out = LocalTime{};
    // FILETIME reaches from 1601 to the year 30828; SYSTEMTIME's years stop at 30827.
    constexpr std::int64_t kEarliest = -kEpochSteps / kStepsPerSecond;
    constexpr std::int64_t kLatest = 910692730085LL;  // 30827-12-31 23:59:59
    if (seconds < kEarliest || seconds > kLatest) return 0;
    const std::int64_t steps = seconds * kStepsPerSecond + kEpochSteps;
    const FILETIME utc_time = file_time(steps);
    SYSTEMTIME utc {};
    SYSTEMTIME local {};
    DYNAMIC_TIME_ZONE_INFORMATION zone {};
    TIME_ZONE_INFORMATION rules {};
    if (::GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
        !::FileTimeToSystemTime(&utc_time, &utc) ||
        !::GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) ||
        !::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local))
        return 0;
    FILETIME local_time_value {};
    if (!::SystemTimeToFileTime(&local, &local_time_value)) return 0;
    out.year = local.wYear;
    out.month = local.wMonth;
    out.day = local.wDay;
    out.hour = local.wHour;
    out.minute = local.wMinute;
    out.second = local.wSecond;
    out.weekday = local.wDayOfWeek;
    out.utc_offset = static_cast<long>((steps_of(local_time_value) - steps) / kStepsPerSecond);
    return 1;
}

std::int64_t milliseconds_since_start() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - program_start)
        .count();
}

void sleep_milliseconds(std::int64_t milliseconds) {
    // Sleep takes at most 49 days at a time (INFINITE is 0xFFFFFFFF).
    while (milliseconds > 0) {
        const DWORD piece = milliseconds > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<DWORD>(milliseconds);
        ::Sleep(piece);
        milliseconds -= piece;
    }
}

}  // namespace platform
