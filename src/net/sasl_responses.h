// The client's lines of the SMTP AUTH mechanisms, each a Secret (it carries a password or a
// token, and its bytes are wiped when it goes). Values are base64-encoded, so a line break in a
// user name or password can never end a command line early.
#pragma once

#include <string_view>

#include "core/secret.h"

namespace net {

// `prefix`, the base64 form of `bytes`, CR LF ("AUTH PLAIN " + ..., or "" for a bare
// response line).
Secret base64_line(std::string_view prefix, std::string_view bytes);

// "AUTH PLAIN <base64 of NUL user NUL password>\r\n" (no authorisation identity).
Secret plain_command(std::string_view user, std::string_view password);

// "AUTH XOAUTH2 <base64 of "user=USER\x01auth=Bearer TOKEN\x01\x01">\r\n".
Secret xoauth2_command(std::string_view user, std::string_view token);

}  // namespace net
