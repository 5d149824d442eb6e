// SmtpSession: delivers messages to an SMTP server: "HELO" after the greeting, then for each
// message the envelope ("MAIL FROM", one "RCPT TO" per recipient and copy, "DATA"). With
// STARTTLS asked for, the greeting is followed by "EHLO", "STARTTLS", the handshake and "EHLO"
// again instead of "HELO".
#pragma once

#include <string>
#include <string_view>

#include "net/mail_session.h"

namespace net {

// The address that goes between the angle brackets of "MAIL FROM": the address of the first
// mailbox of the list `element` (see core/address_list.h), or "" when it names none. Carriage
// returns and line feeds are dropped first, so that it can never end the command line early.
std::string envelope_address(std::string_view element);

class SmtpSession : public MailSession {
public:
    // The greeting, then (unless the greeting failed) "HELO <local host name>", or the STARTTLS
    // exchange. Results: the failed greeting, the HELO reply (the second EHLO reply), or the
    // failure of the exchange: an EHLO reply without "STARTTLS" or a refused "STARTTLS" give
    // -1 with tls_problem() set, and nothing more is sent.
    Reply open(std::string_view host, std::string_view service) override;

    // "MAIL FROM: <from>", "RCPT TO: <address>" for each mailbox of the address lists `to` and
    // then `cc` (groups' members included, empty elements skipped), "DATA". The first reply whose
    // result() is negative stops the dialogue and is the result; else the DATA reply.
    Reply begin_message(std::string_view from, std::string_view to, std::string_view cc) override;

private:
    Reply open_with_starttls();
    // "RCPT TO" for each element. Results: null when all went on, else the stopping reply.
    const Reply* send_recipients(std::string_view list);
};

}  // namespace net
