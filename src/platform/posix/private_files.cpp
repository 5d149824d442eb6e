/*
 * Creates, replaces and reads files meant for one user. Writers make the file with mode 0600 and
 * remove it again when a step fails; readers check the opened descriptor with fstat, not the path,
 * so the file they judge is the one they read.
 */
#include "platform/private_files.h"
#include "platform/os_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// O_EXCL refuses an existing entry, so the unlink after a failed write removes only a file made
// here.
int create_private_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool whole = os::write_all(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (whole) return 1;
    ::unlink(path.c_str());
    return 0;
}

int replace_private_file(const std::string& directory, const std::string& name,
                         std::string_view bytes) {
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // The rename swaps the entry in one step, so a reader opening the name finds either the old
    // content or the new.
    std::string temp = directory + "/.zmtmpXXXXXX";
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) return 0;
    const bool whole = os::write_all(fd, bytes);
    ::close(fd);
    if (whole && ::rename(temp.c_str(), (directory + "/" + name).c_str()) == 0) return 1;
    ::unlink(temp.c_str());
    return 0;
}

int read_private_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    // The mask 077 covers all group and other bits: mode 0600 passes, while 0640 leaves 040 and is
    // refused.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      (st.st_mode & 077) == 0 && static_cast<std::size_t>(st.st_size) <= limit;
    if (!ours) {
        ::close(fd);
        return 0;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank after fstat ends the loop early, and then out is emptied instead of
    // returning part of it.
    if (got == out.size()) return 1;
    out.clear();
    return 0;
}

SecretFileStatus read_secret_file(const char* path, char* buffer, std::size_t capacity,
                                  std::size_t& length) {
    length = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, so the regular-file check
    // below gets its turn.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SecretFileStatus::unreadable;
    struct stat st {};
    SecretFileStatus status = SecretFileStatus::read;
    if (::fstat(fd, &st) != 0)
        status = SecretFileStatus::unreadable;
    else if (!S_ISREG(st.st_mode))
        status = SecretFileStatus::not_regular;
    else if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0)
        status = SecretFileStatus::open_to_others;
    // A full buffer also ends the loop with status read, so length equal to capacity can mean that
    // more bytes follow.
    while (status == SecretFileStatus::read && length < capacity) {
        const ssize_t n = ::read(fd, buffer + length, capacity - length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) status = SecretFileStatus::unreadable;
        if (n <= 0) break;
        length += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (status != SecretFileStatus::read) length = 0;
    return status;
}

}  // namespace platform
