/*
 * Writes a whole view to a descriptor in a loop, since one write may take only part; a result of 0
 * counts as failure.
 */
#include "platform/posix/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace platform::posix {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

}  // namespace platform::posix
