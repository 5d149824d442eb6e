// SmtpSession: delivers messages to an SMTP server: "HELO" after the greeting, then for each
// message the envelope ("MAIL FROM", one "RCPT TO" per recipient and copy, "DATA").
//
// A run with TLS or a login greets with "EHLO" instead and reads the server's capabilities
// (falling back to "HELO" when EHLO is refused with a 5xx reply and neither STARTTLS nor a login
// is needed); with STARTTLS asked for, "STARTTLS", the handshake and "EHLO" again follow (the
// capabilities then are the second reply's); with a login, "AUTH" last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/secret.h"
#include "net/login_settings.h"
#include "net/mail_session.h"
#include "net/smtp_capabilities.h"

namespace net {

// The address that goes between the angle brackets of "MAIL FROM": the address of the first
// mailbox of the list `element` (see core/address_list.h), or "" when it names none. Carriage
// returns and line feeds are dropped first, so that it can never end the command line early.
std::string envelope_address(std::string_view element);

class SmtpSession : public MailSession {
public:
    // The greeting, then (unless the greeting failed) "HELO <local host name>", or with TLS or a
    // login the EHLO dialogue above. Results: the failed greeting, the HELO reply, the (last)
    // EHLO reply, the reply that accepted the login, or the failure:
    //   - an EHLO reply without "STARTTLS" or a refused "STARTTLS": -1 with tls_problem() set,
    //     nothing more is sent;
    //   - a login the server cannot take (no AUTH, no mechanism in common) or refuses: -1 with
    //     problem() set; "QUIT" is sent and the connection closed, nothing else is sent;
    //   - a login on a run without TLS and without the cleartext allowance: -1 with problem()
    //     set before any connection.
    Reply open(std::string_view host, std::string_view service) override;

    // The login of the next open: "AUTH" with the best mechanism the server offers of PLAIN
    // and LOGIN, or XOAUTH2 when asked for. Without a user name, no login.
    void set_login(const LoginSettings& login);

    // What the server's last EHLO reply said (nothing after HELO).
    const SmtpCapabilities& capabilities() const { return capabilities_; }

    // Whether the server takes a message of `bytes` bytes (its SIZE). Results: false, with
    // problem() set, when the message is larger than the server's limit.
    bool accepts_size(std::uint64_t bytes);

    // "MAIL FROM: <from>", "RCPT TO: <address>" for each mailbox of the address lists `to` and
    // then `cc` (groups' members included, empty elements skipped), "DATA". The first reply whose
    // result() is negative stops the dialogue and is the result; else the DATA reply.
    Reply begin_message(std::string_view from, std::string_view to, std::string_view cc) override;

private:
    // "EHLO", and the STARTTLS exchange when asked for. Results: as open, before the login.
    Reply greet_extended();
    // "STARTTLS", the handshake, "EHLO" again.
    Reply open_with_starttls();
    // The AUTH exchange after EHLO (smtp_login.cpp). Results: the reply that accepted it, or
    // the failure as open says.
    Reply log_in();
    Reply log_in_plain();
    Reply log_in_login();
    Reply log_in_xoauth2();
    // Ends a login that cannot go on: problem() says `line`, "QUIT" goes out unanswered and the
    // connection is closed. Results: -1.
    Reply give_up(std::string line);
    // A reply of the exchange that is not `expected`: a reply that never came whole stays as it
    // is (its own lines report it); any other ends the login as refused.
    Reply refused(const Reply& reply);

    // "RCPT TO" for each element. Results: null when all went on, else the stopping reply.
    const Reply* send_recipients(std::string_view list);

    SmtpCapabilities capabilities_;
    std::string user_;
    Secret password_;
    bool has_login_ = false;
    bool xoauth2_ = false;
};

}  // namespace net
