#include "platform/temp_paths.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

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
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slot states");

Slot g_slots[kTrackedTempPaths];
std::atomic<bool> g_handlers_set{false};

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

void set_handlers_once() {
    if (g_handlers_set.exchange(true)) return;
    set_handler(SIGINT);
    set_handler(SIGTERM);
}

}  // namespace

bool track_temp_path(const char* path) {
    if (path == nullptr) return false;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= kTrackedPathLength) return false;
    set_handlers_once();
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
    // Files first: a directory (a web upload directory) refuses unlink and is removed in the
    // second round, once the files tracked in it are gone.
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kInUse) continue;
        if (::unlink(slot.path) == 0) slot.state.store(kFree);
    }
    for (Slot& slot : g_slots) {
        int expected = kInUse;
        if (!slot.state.compare_exchange_strong(expected, kFree)) continue;
        ::rmdir(slot.path);
    }
}

}  // namespace platform
