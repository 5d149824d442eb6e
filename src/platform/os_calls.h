// The few system calls that the system-independent sources of the platform layer build on,
// each given by the system's implementation (posix/os_calls.cpp, win32/os_calls.cpp).
#pragma once

#include <string_view>

namespace platform::os {

// Writes all of `bytes` to the descriptor `fd`. Results: true when every byte was written.
bool write_all(int fd, std::string_view bytes);

// Closes the descriptor `fd`. Results: true when it closed cleanly (every byte written).
bool close_descriptor(int fd);

// Sets, once, the handlers that remove the tracked temporary paths when the process is stopped
// (temp_paths.h).
void install_stop_handlers();

// Removes a file or an empty directory at once. Safe to call from a stop handler: no memory is
// allocated and no lock taken. Results: true removed.
bool remove_file_now(const char* path);
bool remove_directory_now(const char* path);

// True when `name` is one entry of a directory as the system's directories take it (no
// separator; defined with the directory calls, posix/ and win32/directory_handle.cpp).
bool is_entry_name(std::string_view name);

// The Windows Sockets number of a failed getaddrinfo's status, and the socket error that
// last_error() gives next (posix/ and win32/sockets.cpp).
int lookup_error(int status);
void set_socket_error(int error);

}  // namespace platform::os
