// An open directory, for writing into a place whose path other users might change: once open,
// its entries are made, opened and replaced relative to it, and no path is looked up again, so
// a link swapped in after the directory was checked is never followed.
// The implementations live in posix/directory_handle.cpp and win32/directory_handle.cpp.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace platform {

// A new file being written inside an open directory under a hidden name of its own, created
// there (never opened through a link) by DirectoryHandle::create_file. Writes are gathered in a
// buffer, so many small pieces cost few system calls.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Its name inside the directory.
    const std::string& name() const { return name_; }
    // Adds `bytes` to the file. Results: false once any write has failed.
    bool write(std::string_view bytes);
    // Writes what is gathered and closes the file. Results: true when every byte reached it.
    bool finish();

private:
    friend class DirectoryHandle;
    NewFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    bool flush();
    int fd_ = -1;
    std::string name_;
    std::string buffer_;
    bool failed_ = false;
};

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

    // Creates a new file of a unique hidden name in this directory, with mode 0600 when
    // `private_file` is set, else with the mode every new file of the running user gets. Its
    // bytes are written as given (no text line ends on any system). An unopened NewFile when
    // it cannot be made.
    NewFile create_file(bool private_file) const;

    // Renames the entry `from` to `to`, both inside this directory; an entry `to` is replaced
    // (a link is replaced, not followed). Results: 1 renamed; 0 failed.
    int rename_entry(std::string_view from, std::string_view to) const;

    // Renames the entry `from` to `to`, both inside this directory, only when no entry `to`
    // exists (the check and the rename are one step). Results: 1 renamed; 0 `to` exists;
    // -1 failed.
    int rename_entry_new(std::string_view from, std::string_view to) const;

    // Removes the file `name` of this directory. Results: 1 removed; 0 failed.
    int remove_entry(std::string_view name) const;

    // Replaces the entry `name` with a regular file of mode 0600 holding `bytes`: the bytes go
    // to a new file of a unique name in this directory, which is then renamed to `name`, so a
    // link or file of that name is replaced, never written through.
    // Results: 1 written; 0 failed (the entry is as it was, no temporary file is left).
    int replace_file(std::string_view name, std::string_view bytes) const;

private:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace platform
