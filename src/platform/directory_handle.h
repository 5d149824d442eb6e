// An open directory, for writing into a place whose path other users might change: once open,
// its entries are made, opened and replaced relative to it, and no path is looked up again, so
// a link swapped in after the directory was checked is never followed.
// The POSIX implementation lives in posix/directory_handle.cpp.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class DirectoryHandle {
public:
    DirectoryHandle() = default;
    ~DirectoryHandle();
    DirectoryHandle(DirectoryHandle&& other) noexcept;
    DirectoryHandle& operator=(DirectoryHandle&& other) noexcept;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;

    // Opens the directory `path`; links on the way are followed (this is where a walk starts).
    // An unopened handle when it is no directory or cannot be opened.
    static DirectoryHandle open(const std::string& path);

    // Opens the directory `name` (one entry, no separator) inside this one, first creating it
    // with mode 0700 when `create` is set and it is missing. A link of that name is never
    // followed: the result is then an unopened handle.
    DirectoryHandle open_child(std::string_view name, bool create) const;

    bool is_open() const { return fd_ >= 0; }

    // True when the directory is owned by the running user and neither its group nor others
    // may write into it, so nobody else can add, remove or swap its entries.
    bool is_private() const;

    // Replaces the entry `name` with a regular file of mode 0600 holding `bytes`: the bytes go
    // to a new file of a unique name in this directory, which is then renamed to `name`, so a
    // link or file of that name is replaced, never written through. `text` asks for the
    // system's text line ends (no difference here).
    // Results: 1 written; 0 failed (the entry is as it was, no temporary file is left).
    int replace_file(std::string_view name, std::string_view bytes, bool text) const;

private:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
