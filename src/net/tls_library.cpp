#include "net/tls_library.h"

#include <openssl/crypto.h>

namespace net {

std::string tls_library_version() {
    const char* text = OpenSSL_version(OPENSSL_VERSION);
    return text != nullptr ? text : "";
}

}  // namespace net
