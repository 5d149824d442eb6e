/*
 * Builds the messages for a login that did not happen: one held back because it would go
 * unencrypted, one that could not be made, and one the server turned down.
 */
#include "net/login_settings.h"

namespace net {

std::string cleartext_login_line(std::string_view host) {
    return "Refused: the login for " + std::string(host) +
           " would go unencrypted (use -tls or -starttls, or -plainauth to allow it)";
}

std::string login_failure_line(std::string_view host, std::string_view reason) {
    return "Could not log in to " + std::string(host) + ": " + std::string(reason);
}

std::string login_refused_line(std::string_view host, std::string_view server_line) {
    return "Authentication refused by " + std::string(host) + ": " + std::string(server_line);
}

}  // namespace net
