// Small private files of the platform layer: files that only the running user may read or
// write, for state that holds secrets (the web face's sessions and their key). Links are never
// followed and a file of another user is never read, so nothing planted in a shared directory
// is taken for ours.
// The implementations live in posix/private_files.cpp and win32/private_files.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Creates `path` with mode 0600 and writes `bytes` into it, only when no entry of that name
// exists. Results: 1 written; 0 when the entry exists or the file could not be made whole
// (a partly written file is removed again).
int create_private_file(const std::string& path, std::string_view bytes);

// Replaces the file `name` in `directory` with one holding `bytes`: a private file is written
// under a unique name beside it, then renamed over it, so a reader sees the old or the new
// contents, never a mixture. Results: 1 replaced, 0 failed (nothing changed).
int replace_private_file(const std::string& directory, const std::string& name,
                         std::string_view bytes);

// Reads the whole of `path` into `out` when it is a regular file (not a link) of the running
// user, not readable or writable by anyone else, of `limit` bytes at most.
// Results: 1 read; 0 otherwise (`out` then empty).
int read_private_file(const std::string& path, std::size_t limit, std::string& out);

// What read_secret_file found at a path the user named (a password file).
enum class SecretFileStatus {
    read,            // the bytes are in the buffer
    unreadable,      // missing, not allowed, or a read failed
    not_regular,     // a directory, a device, a pipe...
    open_to_others,  // group or others may read it
};

// Reads up to `capacity` bytes from the start of `path` into `buffer` (`length` of them), when
// it is a regular file that neither its group nor others may read. A link is followed: the
// checks are those of the file it leads to, made on the file that was opened. Opening never
// waits (a pipe is refused, not waited on).
SecretFileStatus read_secret_file(const char* path, char* buffer, std::size_t capacity,
                                  std::size_t& length);

}  // namespace platform
