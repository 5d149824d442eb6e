/*
 * Fills a buffer from getrandom, looping because a call may return fewer bytes than asked for or
 * be interrupted by a signal.
 */
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

int random_bytes(void* out, std::size_t count) {
    auto* at = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ssize_t got = ::getrandom(at, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        at += got;
        count -= static_cast<std::size_t>(got);
    }
    return 1;
}

}  // namespace platform
