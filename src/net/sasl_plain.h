// The SASL PLAIN login in one command line (RFC 4616 message, sent as the initial response):
// "AUTH PLAIN " and the base64 of NUL, user name, NUL, password, then CR LF. POP3 (RFC 5034)
// and SMTP (RFC 4954) take the same line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"

namespace net {

// What the trace shows in place of the line.
inline constexpr std::string_view kAuthPlainEcho = "AUTH PLAIN ****";

// The whole command line, kept as a secret (it carries the password).
Secret auth_plain_command(std::string_view user, std::string_view password);

// True when a capability listing (POP3 CAPA lines, or SMTP EHLO texts after their code) has
// a "SASL" line (`keyword`) that names the PLAIN mechanism, letter case aside.
bool offers_sasl_plain(const std::vector<std::string>& capabilities, std::string_view keyword);

}  // namespace net
