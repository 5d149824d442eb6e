// The name and version of the TLS library the connections use, as that library tells it.
#pragma once

#include <string>

namespace net {

// For example "OpenSSL 3.0.11 19 Sep 2023" (the library loaded at run time).
std::string tls_library_version();

}  // namespace net
