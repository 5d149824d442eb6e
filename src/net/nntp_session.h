// NntpSession: posts articles to an NNTP server: "POST" starts each article, and whenever the
// server answers a command with "480" the "AUTHINFO" exchange runs and the command is sent
// again.
#pragma once

#include <string_view>

#include "core/secret.h"
#include "net/mail_session.h"

namespace net {

class NntpSession : public MailSession {
public:
    // The greeting; with STARTTLS asked for, then "CAPABILITIES", "STARTTLS" and the handshake
    // (nothing else is sent before it: a "480" here does not log in). Results: the greeting,
    // or the failure (-1 with tls_problem() set when the server does not offer STARTTLS or
    // refuses it).
    Reply open(std::string_view host, std::string_view service) override;

    // Keeps the user name and password for "AUTHINFO"; without them a "480" refusal stands.
    void set_credentials(std::string_view user, std::string_view password);

    // "POST". Results: its reply (after the exchange below when it was "480").
    Reply begin_message(std::string_view from, std::string_view groups,
                        std::string_view cc) override;

protected:
    using MailSession::command;
    // A command; on a "480" refusal with credentials kept:
    //   "AUTHINFO USER <user>"      (a reply with result() 0 or less is the result)
    //   "AUTHINFO PASS <password>"  only after a "381" reply (a negative reply is the result)
    //   the command again; its reply is the result.
    // The trace shows the password line as "AUTHINFO PASS ****". Line breaks in the user name
    // and password are dropped, so that each stays one command line.
    const Reply& command(std::string_view line, std::string_view shown) override;

private:
    const Reply& authenticate(std::string_view line, std::string_view shown);

    bool has_credentials_ = false;
    Secret user_;
    Secret password_;
};

}  // namespace net
