// The certificate authorities the system trusts, for a TLS library that cannot find them itself.
// The implementations live in posix/system_trust.cpp and win32/system_trust.cpp.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The DER bytes of every certificate in the system's store of trusted root authorities, where
// that store is kept by the system rather than as files the TLS library reads from its default
// paths. Empty where those paths are the store (POSIX), or when the store cannot be opened.
std::vector<std::string> system_root_certificates();

}  // namespace platform
