/*
 * Hands the bytes to the C runtime's _write in pieces of at most INT_MAX, dropping what each call
 * took, until none are left or a call writes nothing.
 */
#include "platform/win32/descriptor_io.h"

#include <io.h>

#include <climits>

namespace platform::win32 {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned piece =
            bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX
                                                             : static_cast<unsigned>(bytes.size());
        const int wrote = ::_write(fd, bytes.data(), piece);
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

}  // namespace platform::win32
