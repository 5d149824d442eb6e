// File system services of the platform layer: file status, deletion, directories,
// private temporary files and the directory search behind -dir:.
// The implementations live in posix/files.cpp and win32/files.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Status of a file system entry. Results: 1 and the fields filled when the entry exists,
// 0 when its status cannot be read (it does not exist or cannot be reached).
struct FileStatus {
    std::int64_t size = 0;
    bool is_directory = false;
    bool is_regular = false;    // a plain file (not a directory, pipe, device or socket)
    std::int64_t modified = 0;  // last change of the content, seconds since 1970
};
int file_status(const char* path, FileStatus& status);

// Deletes a file (and forgets it as a temporary path, see temp_paths.h). Results: 1 deleted,
// 0 failed.
int remove_file(const char* path);

// Removes an empty directory (and forgets it as a temporary path). Results: 1 removed, 0 failed.
int remove_directory(const char* path);

// Results: 1 when `path` is a directory (not a link to one) owned by the running user, else 0.
int is_own_directory(const char* path);

// Creates one directory, readable and writable by the running user only.
// Results: 1 created, or already there as a directory (not a link) owned by the running user;
// 0 otherwise.
int make_private_directory(const char* path);

// Creates a new, empty file with a unique name chosen by the system in `directory`
// (the system's temporary directory when null or empty), private to the running user. The file
// is removed if a stopping signal ends the run before remove_file does (temp_paths.h).
// Results: 1 and the full name in `path`, 0 on failure.
int make_temp_file(const char* directory, const char* prefix, std::string& path);

// Creates a new private directory with a unique name below `directory`, removed at a stopping
// signal like a temporary file (when the files in it are tracked too).
// Results: 1 and the full name in `path`, 0 on failure.
int make_temp_directory(const char* directory, const char* prefix, std::string& path);

// The system's temporary directory: TMPDIR when it is set to an absolute path, else "/tmp".
const char* temp_directory();

// Environment variable, or null when it is not set.
const char* get_environment(const char* name);

// The name of the user running the program, or "" when it cannot be had.
std::string current_user_name();

// Directory search over a pattern whose last component is a wildcard mask
// ("dir/*.txt", "*.dat", "dir\\a?.bin"): '*' matches any run of characters, '?' one
// character, and "*.*" every name. Entries come back in the order the system reports them,
// with their names alone (no directory part); "." and ".." are reported as directories.
struct DirectoryEntry {
    std::string name;
    bool is_directory = false;
};

class DirectorySearch {
public:
    explicit DirectorySearch(const char* pattern);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Results: 1 and the next matching entry, 0 when no entry is left
    // (or the search could not be made).
    int next(DirectoryEntry& entry);

private:
    void* handle_ = nullptr;   // the open directory stream, if any
    std::string directory_;    // the directory part of the pattern, "." when none
    std::string mask_;         // the last component of the pattern
};

}  // namespace platform
