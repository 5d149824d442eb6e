#include "platform/os_calls.h"

#include <windows.h>

#include <io.h>

#include <atomic>
#include <climits>

#include "platform/temp_paths.h"
#include "platform/win32/wide_text.h"

// Descriptors are the C runtime's: one opened in text mode turns each "\n" into "\r\n" as it
// writes.
//
// Windows has no SIGINT or SIGTERM for a console program: Ctrl+C, Ctrl+Break and the closing of
// its console window arrive as console control events, handled on a thread of their own. The
// handler removes the tracked paths and lets the system go on to end the process as the event
// asks. A process started with Ctrl+C ignored keeps ignoring it (the system calls no handler
// for it then).

namespace platform::os {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned piece =
            bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                             : static_cast<unsigned>(bytes.size());
        const int wrote = ::_write(fd, bytes.data(), piece);
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool close_descriptor(int fd) { return ::_close(fd) == 0; }

namespace {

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

}  // namespace

void install_stop_handlers() {
    if (g_handler_set.exchange(true)) return;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool remove_file_now(const char* path) {
    wchar_t wide[kTrackedPathLength];
    return win32::widen_into(path, wide, kTrackedPathLength) && ::DeleteFileW(wide);
}

bool remove_directory_now(const char* path) {
    wchar_t wide[kTrackedPathLength];
    return win32::widen_into(path, wide, kTrackedPathLength) && ::RemoveDirectoryW(wide);
}

}  // namespace platform::os
