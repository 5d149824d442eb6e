#include "platform/process_limit.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/temp_paths.h"

// The limit is a timer of the system's timer queue; its callback runs on a thread of the pool
// while the program goes on, writes the line through the standard output handle, removes the
// temporary paths and ends the process at once, whatever the program's own threads are doing.

namespace platform {

namespace {

constexpr std::size_t kMaxLine = 255;
char g_line[kMaxLine];
std::size_t g_line_length = 0;
HANDLE g_timer = nullptr;

VOID CALLBACK on_time_limit(PVOID, BOOLEAN) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const char* data = g_line;
    DWORD left = static_cast<DWORD>(g_line_length);
    while (left > 0 && out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        if (!::WriteFile(out, data, left, &written, nullptr) || written == 0) break;
        data += written;
        left -= written;
    }
    remove_tracked_temp_paths();
    ::TerminateProcess(::GetCurrentProcess(), 1);
}

}  // namespace

void end_process_after(std::int64_t milliseconds, std::string_view line) {
    if (g_timer != nullptr) {
        // Cancelled without waiting: a callback already running ends the process anyway.
        ::DeleteTimerQueueTimer(nullptr, g_timer, nullptr);
        g_timer = nullptr;
    }
    g_line_length = std::min(line.size(), kMaxLine);
    std::memcpy(g_line, line.data(), g_line_length);
    const std::int64_t left =
        std::clamp<std::int64_t>(milliseconds - milliseconds_since_start(), 1, 0x7FFFFFFF);
    ::CreateTimerQueueTimer(&g_timer, nullptr, on_time_limit, nullptr, static_cast<DWORD>(left), 0,
                            WT_EXECUTEONLYONCE);
}

}  // namespace platform
