#include "platform/temp_paths.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "platform/win32/wide_text.h"

// Windows has no SIGINT or SIGTERM for a console program: Ctrl+C, Ctrl+Break and the closing of
// its console window arrive as console control events, handled here on a thread of their own.
// The handler removes the tracked paths and lets the system go on to end the process as the
// event asks. A process started with Ctrl+C ignored keeps ignoring it (the system calls no
// handler for it then).

namespace platform {

namespace {

// One slot of the table. `state` says whether `path` may be read: a slot is filled while it is
// free to the handler, and published by the store that sets it to kInUse.
constexpr int kFree = 0;
constexpr int kFilling = 1;
constexpr int kInUse = 2;

struct Slot {
    std::atomic<int> state{kFree};
    char path[kTrackedPathLength];
};

Slot g_slots[kTrackedTempPaths];
std::atomic<bool> g_handler_set{false};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            remove_tracked_temp_paths();
            break;
        default:
            break;
    }
    return FALSE;  // the next handler, in the end the system's, ends the process
}

void set_handler_once() {
    if (g_handler_set.exchange(true)) return;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Runs `remove` on the UTF-16 form of `path`. Results: what it returned, false when the path
// could not be converted.
template <typename Remove>
bool remove_path(const char* path, Remove remove) {
    wchar_t wide[kTrackedPathLength];
    return win32::widen_into(path, wide, kTrackedPathLength) && remove(wide);
}

}  // namespace

bool track_temp_path(const char* path) {
    if (path == nullptr) return false;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= kTrackedPathLength) return false;
    set_handler_once();
    for (Slot& slot : g_slots) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slot.path, path, length + 1);
        slot.state.store(kInUse);
        return true;
    }
    return false;
}

void untrack_temp_path(const char* path) {
    if (path == nullptr) return;
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kInUse || std::strcmp(slot.path, path) != 0) continue;
        int expected = kInUse;
        slot.state.compare_exchange_strong(expected, kFree);
        return;
    }
}

void remove_tracked_temp_paths() {
    // Files first: a directory (a web upload directory) is removed in the second round, once
    // the files tracked in it are gone.
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kInUse) continue;
        if (remove_path(slot.path, [](const wchar_t* p) { return ::DeleteFileW(p) != FALSE; }))
            slot.state.store(kFree);
    }
    for (Slot& slot : g_slots) {
        int expected = kInUse;
        if (!slot.state.compare_exchange_strong(expected, kFree)) continue;
        remove_path(slot.path, [](const wchar_t* p) { return ::RemoveDirectoryW(p) != FALSE; });
    }
}

}  // namespace platform
