/*
 * Holds the low-level calls shared by the platform layer and the handlers that clean up when the
 * process is told to stop. install_stop_handlers sets them for SIGINT and SIGTERM, and on such a
 * signal the tracked temporary paths are removed before the process ends.
 */
#include "platform/os_calls.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/temp_paths.h"

namespace platform::os {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

bool close_descriptor(int fd) { return ::close(fd) == 0; }

namespace {

std::atomic<bool> g_handlers_set{false};

// Puts the default action back before raising the signal again, so the process ends by the signal
// itself and its parent sees that in the wait status. Without that step the raise would enter this
// handler again.
extern "C" void on_stopping_signal(int signal_number) {
    remove_tracked_temp_paths();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
    // The signal is blocked while its handler runs: unblock it so the raise takes effect here.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal_number);
}

void set_handler(int signal_number) {
    struct sigaction old {};
    if (::sigaction(signal_number, nullptr, &old) != 0) return;
    if (old.sa_handler == SIG_IGN) return;  // a stop the caller chose to ignore stays ignored
    struct sigaction action {};
    action.sa_handler = on_stopping_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_stop_handlers() {
    // exchange returns the earlier value, so of several callers only the first goes on.
    if (g_handlers_set.exchange(true)) return;
    set_handler(SIGINT);
    set_handler(SIGTERM);
}

bool remove_file_now(const char* path) { return ::unlink(path) == 0; }
bool remove_directory_now(const char* path) { return ::rmdir(path) == 0; }

}  // namespace platform::os
