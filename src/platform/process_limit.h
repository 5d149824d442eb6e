// A time limit on the whole process, for runs that must end whatever a peer does (a web
// request: the web server waits for the program, and a browser waits for the web server).
// The implementations live in posix/process_limit.cpp and win32/process_limit.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Ends the process once `milliseconds` have passed since it started (milliseconds_since_start):
// `line` (at most 255 bytes are kept) goes straight to standard output, after whatever the
// standard streams had already handed to the system, and the exit code is 1. A limit that has
// passed already ends the process almost at once; a later call replaces the earlier limit.
void end_process_after(std::int64_t milliseconds, std::string_view line);

}  // namespace platform
