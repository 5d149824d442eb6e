// The TLS library as a whole: its name and version, and the trust it starts from.
#pragma once

#include <string>

struct ssl_ctx_st;

namespace net {

// For example "OpenSSL 3.0.11 19 Sep 2023" (the library loaded at run time).
std::string tls_library_version();

// Makes `context` trust the system's certificate authorities: those of the library's default
// paths, and those of the system's own store where the system keeps one (Windows). Results:
// false when the default paths cannot be set.
bool trust_system_authorities(ssl_ctx_st* context);

}  // namespace net
