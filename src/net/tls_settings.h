// TlsSettings: whether and how a run's connections are encrypted, and how the server's
// certificate is checked. One value serves every protocol; the sessions decide what "start"
// means for theirs (a handshake right after connecting, or a command first).
#pragma once

#include <string>
#include <string_view>

namespace net {

enum class TlsMode {
    off,       // plain TCP, the dialogues as they have always been
    implicit,  // the handshake right after connecting
    starttls,  // the protocol's own command (STARTTLS, STLS) after the greeting
};

struct TlsSettings {
    TlsMode mode = TlsMode::off;
    std::string ca_file;  // the authorities to trust; "" for the system's trust store
    bool verify = true;   // check the certificate chain and the host name

    bool on() const { return mode != TlsMode::off; }
};

// The port a protocol ("smtp", "pop3", "nntp") uses for `mode` when none is named: "" when the
// plain service stays.
std::string_view tls_default_service(std::string_view protocol, TlsMode mode);

// The warning of a run that does not check certificates.
inline constexpr std::string_view kUncheckedCertificateWarning =
    "Warning: the server's certificate is not checked (-insecure)";

// "Could not start TLS with HOST: REASON": the line of every TLS failure.
std::string tls_failure_line(std::string_view host, std::string_view reason);

}  // namespace net
