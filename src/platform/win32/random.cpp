/*
 * Fills a buffer from the system's preferred random generator, in pieces because one call takes a
 * 32-bit length; gives 0 at the first failure, else 1.
 */
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

namespace platform {

int random_bytes(void* out, std::size_t count) {
    auto* at = static_cast<unsigned char*>(out);
    while (count > 0) {
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(count, 0x10000000u));
        if (::BCryptGenRandom(nullptr, at, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return 0;
        at += piece;
        count -= piece;
    }
    return 1;
}

}  // namespace platform
