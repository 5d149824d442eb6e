// LoginSettings: the login a sending session gives the server (SMTP AUTH, or the news server's
// AUTHINFO), and whether it may go over a connection without TLS.
#pragma once

#include <string>
#include <string_view>

namespace net {

struct LoginSettings {
    std::string user;        // the login name; "" for none
    std::string password;    // its password, or the bearer token with xoauth2
    bool xoauth2 = false;    // SMTP: log in with XOAUTH2 (the password is a bearer token)
    bool cleartext = false;  // the login may go without TLS

    bool given() const { return !user.empty(); }
    // True when this login may not go over a connection without TLS.
    bool needs_tls() const { return given() && !cleartext; }
};

// The lines of a login that did not happen (see the README, "Connecting to a mail provider"):
//   "Refused: the login for HOST would go unencrypted (use -tls or -starttls, or -plainauth to
//    allow it)"                                  a login without TLS that was not allowed
//   "Could not log in to HOST: REASON"           the server offers no way to log in
//   "Authentication refused by HOST: LINE"       the server refused the login (its reply line)
std::string cleartext_login_line(std::string_view host);
std::string login_failure_line(std::string_view host, std::string_view reason);
std::string login_refused_line(std::string_view host, std::string_view server_line);

}  // namespace net
