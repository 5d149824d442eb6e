#include "net/tls_settings.h"

namespace net {

std::string_view tls_default_service(std::string_view protocol, TlsMode mode) {
    if (mode == TlsMode::implicit) {
        if (protocol == "smtp") return "465";
        if (protocol == "pop3") return "995";
        if (protocol == "nntp") return "563";
    }
    // Submission with STARTTLS; POP3 and NNTP start TLS on their usual ports.
    if (mode == TlsMode::starttls && protocol == "smtp") return "587";
    return {};
}

std::string tls_failure_line(std::string_view host, std::string_view reason) {
    std::string line = "Could not start TLS with ";
    line += host;
    line += ": ";
    line += reason;
    return line;
}

}  // namespace net
