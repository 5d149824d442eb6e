// Temporary files and directories that must not outlive the run: every path made by
// make_temp_file or make_temp_directory (and any other path handed to track_temp_path) is
// removed when SIGINT or SIGTERM stops the process, or when the process time limit ends it.
// remove_file and remove_directory forget a path they remove.
//
// The handler runs with the process in any state, so it only reads a fixed table and calls
// unlink and rmdir; the table holds kTrackedTempPaths paths of at most kTrackedPathLength
// bytes (a path that does not fit is simply not tracked). After the removal the signal's
// default action is restored and the signal raised again: the run still ends as the signal
// asked. A signal the process ignores (SIG_IGN, as under nohup) stays ignored.
// The table is in temp_paths.cpp; the handlers and removals are the system's (os_calls.h).
#pragma once

#include <cstddef>

namespace platform {

inline constexpr std::size_t kTrackedTempPaths = 64;
inline constexpr std::size_t kTrackedPathLength = 1024;

// Remembers `path` for removal at a stopping signal (installs the handlers on first use).
// Results: true tracked, false when the table is full or the path too long.
bool track_temp_path(const char* path);

// Forgets `path` (no-op when it is not tracked).
void untrack_temp_path(const char* path);

// Removes every tracked path, the files before the directories. Async-signal-safe.
void remove_tracked_temp_paths();

}  // namespace platform
