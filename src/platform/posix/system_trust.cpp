#include "platform/system_trust.h"

namespace platform {

// The trusted authorities are files (/etc/ssl/certs) that the TLS library reads by itself.
std::vector<std::string> system_root_certificates() { return {}; }

}  // namespace platform
