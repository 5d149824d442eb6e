// What NewFile and DirectoryHandle (directory_handle.h) do with the descriptor they own: the
// buffered writing of a new file, closing, moving, and replacing a file through a new one.
// Opening and the work on entries are the system's (posix/directory_handle.cpp,
// win32/directory_handle.cpp).
#include "platform/directory_handle.h"

#include "platform/os_calls.h"

namespace platform {

namespace {

// Gathered bytes are written once they reach this size.
constexpr std::size_t kNewFileBuffer = 64 * 1024;

}  // namespace

DirectoryHandle::~DirectoryHandle() {
    if (fd_ >= 0) os::close_descriptor(fd_);
}

DirectoryHandle::DirectoryHandle(DirectoryHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) os::close_descriptor(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

NewFile::~NewFile() {
    if (fd_ >= 0) os::close_descriptor(fd_);
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      name_(std::move(other.name_)),
      buffer_(std::move(other.buffer_)),
      failed_(other.failed_) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) os::close_descriptor(fd_);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
        buffer_ = std::move(other.buffer_);
        failed_ = other.failed_;
    }
    return *this;
}

bool NewFile::flush() {
    if (!failed_ && !buffer_.empty() && !os::write_all(fd_, buffer_)) failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool NewFile::write(std::string_view bytes) {
    if (fd_ < 0 || failed_) return false;
    if (buffer_.size() + bytes.size() > kNewFileBuffer) {
        if (!flush()) return false;
        if (bytes.size() >= kNewFileBuffer) {
            if (!os::write_all(fd_, bytes)) failed_ = true;
            return !failed_;
        }
    }
    buffer_.append(bytes);
    return true;
}

bool NewFile::finish() {
    if (fd_ < 0) return false;
    const bool whole = flush();
    const bool closed = os::close_descriptor(std::exchange(fd_, -1));
    return whole && closed;
}

int DirectoryHandle::replace_file(std::string_view name, std::string_view bytes) const {
    if (!os::is_entry_name(name)) return 0;
    NewFile file = create_file(true);
    if (!file.is_open()) return 0;
    const bool whole = file.write(bytes) && file.finish();
    if (whole && rename_entry(file.name(), name) == 1) return 1;
    remove_entry(file.name());
    return 0;
}

}  // namespace platform
