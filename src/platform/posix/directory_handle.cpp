#include "platform/directory_handle.h"
#include "platform/posix/descriptor_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// A name for a file being written, unique within this process and hidden from a plain listing.
std::string temporary_name() {
    static std::atomic<unsigned> counter{0};
    return ".zmpart-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

DirectoryHandle::~DirectoryHandle() {
    if (fd_ >= 0) ::close(fd_);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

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
    return DirectoryHandle(
        ::openat(fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool DirectoryHandle::is_private() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int DirectoryHandle::replace_file(std::string_view name, std::string_view bytes, bool) const {
    if (fd_ < 0 || name.empty() || name.find('/') != std::string_view::npos) return 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = temporary_name();
        fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return 0;
    }
    if (fd < 0) return 0;
    const bool whole = posix::write_all(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (whole && closed && ::renameat(fd_, temp.c_str(), fd_, std::string(name).c_str()) == 0)
        return 1;
    ::unlinkat(fd_, temp.c_str(), 0);
    return 0;
}

}  // namespace platform
