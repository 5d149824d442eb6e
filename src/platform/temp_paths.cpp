// The table of tracked temporary paths (temp_paths.h); the handlers that empty it when the
// process is stopped, and the removal calls, are the system's (os_calls.h).
#include "platform/temp_paths.h"

#include <atomic>
#include <cstring>

#include "platform/os_calls.h"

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

}  // namespace

bool track_temp_path(const char* path) {
    if (path == nullptr) return false;
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= kTrackedPathLength) return false;
    os::install_stop_handlers();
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
    // Files first: a directory (a web upload directory) refuses to be removed as a file and is
    // removed in the second round, once the files tracked in it are gone.
    for (Slot& slot : g_slots) {
        if (slot.state.load() != kInUse) continue;
        if (os::remove_file_now(slot.path)) slot.state.store(kFree);
    }
    for (Slot& slot : g_slots) {
        int expected = kInUse;
        if (!slot.state.compare_exchange_strong(expected, kFree)) continue;
        os::remove_directory_now(slot.path);
    }
}

}  // namespace platform
