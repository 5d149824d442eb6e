/*
 * Works on the entries of one directory through its open descriptor, so operations stay with that
 * directory even when its path is renamed or replaced. A new file starts under a temporary name,
 * and the rename methods can then give it its final one. A descriptor below 0 marks a handle
 * without a directory, and the methods test for it before anything else.
 */
#include "platform/directory_handle.h"
#include "platform/os_calls.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

// True when `name` is one entry of a directory: not empty, no separator, no 0 byte.
bool os::is_entry_name(std::string_view name) {
    // A 0 byte would cut the name short once it is passed on through c_str().
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

namespace {

// A name for a file being written, unique within this process and hidden from a plain listing.
std::string temporary_name() {
    static std::atomic<unsigned> counter{0};
    return ".zmpart-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

DirectoryHandle DirectoryHandle::open(const std::string& path) {
    if (path.empty()) return {};
    return DirectoryHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

DirectoryHandle DirectoryHandle::open_child(std::string_view name, bool create) const {
    if (fd_ < 0 || name.empty() || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return {};
    const std::string entry(name);
    if (create) ::mkdirat(fd_, entry.c_str(), 0700);  // an entry already there is judged below
    // O_DIRECTORY with O_NOFOLLOW refuses a plain file or a link under that name, which also
    // settles the case where mkdirat failed because the entry existed.
    return DirectoryHandle(
        ::openat(fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool DirectoryHandle::is_private() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

namespace {


}  // namespace

NewFile DirectoryHandle::create_file(bool private_file) const {
    if (fd_ < 0) return {};
    // O_EXCL makes a taken name fail with EEXIST, and the next round tries the next counter value.
    // Another error would only repeat, so it ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name();
        const int fd = ::openat(fd_, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                private_file ? 0600 : 0666);
        if (fd >= 0) return NewFile(fd, std::move(name));
        if (errno != EEXIST) return {};
    }
    return {};
}

int DirectoryHandle::rename_entry(std::string_view from, std::string_view to) const {
    if (fd_ < 0 || !os::is_entry_name(from) || !os::is_entry_name(to)) return 0;
    return ::renameat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str()) == 0 ? 1 : 0;
}

// Results: 1 renamed, 0 when the new name is taken, -1 on other failures. Unlike rename_entry, it
// does not replace an existing target; linkat keeps that rule in the fallback because it too fails
// with EEXIST.
int DirectoryHandle::rename_entry_new(std::string_view from, std::string_view to) const {
    if (fd_ < 0 || !os::is_entry_name(from) || !os::is_entry_name(to)) return -1;
    const std::string old_name(from);
    const std::string new_name(to);
    if (::renameat2(fd_, old_name.c_str(), fd_, new_name.c_str(), RENAME_NOREPLACE) == 0) return 1;
    if (errno == EEXIST) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the one-step form: a second link, then the first one goes.
    if (::linkat(fd_, old_name.c_str(), fd_, new_name.c_str(), 0) != 0)
        return errno == EEXIST ? 0 : -1;
    ::unlinkat(fd_, old_name.c_str(), 0);
    return 1;
}

int DirectoryHandle::remove_entry(std::string_view name) const {
    if (fd_ < 0 || !os::is_entry_name(name)) return 0;
    return ::unlinkat(fd_, std::string(name).c_str(), 0) == 0 ? 1 : 0;
}

}  // namespace platform
