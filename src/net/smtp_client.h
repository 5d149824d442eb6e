// SmtpClient: delivers one message to an SMTP server: "HELO" after the greeting, then the
// envelope ("MAIL FROM", one "RCPT TO" per recipient, "DATA") before the message writer.
#pragma once

#include <cstdint>

#include "net/mail_client.h"

// The address that goes between the angle brackets of "MAIL FROM" and "RCPT TO" for one list
// element: the text behind the first '<' up to the next '>' (or the end); else, when there is a
// '(', the text before it (blanks included); else the element unchanged. Carriage returns and
// line feeds are dropped so that an element can never end the command line early.
// Results: a NUL-terminated text in one process-wide buffer (any length), valid until the next
// call.
const char* envelope_address(const char* element);

class SmtpClient : public MailClient {
public:
    SmtpClient(std::int32_t use_mime, std::int32_t map_8bit);

    // MailClient connect (greeting), then "HELO <local host name>\r\n".
    // Results: the greeting's negative result, else the HELO reply's result (1, 0, -1, -error).
    int connect(const char* host, const char* service) override;

    // Sends "MAIL FROM: <from>\r\n", "RCPT TO: <addr>\r\n" for each element of `to` and then of
    // `cc` (lists split at every comma, empty elements included), "DATA\r\n", then the message
    // writer with the same arguments.
    // Results: -1 without sending when from or to is missing or empty; the first negative reply
    // result (-1 refusal or silence, other negatives socket errors), which stops the dialogue;
    // else the writer's result.
    int write_message(const char* from, const char* from_again, const char* to,
                      const char* subject, const char* text, std::int32_t length,
                      std::int32_t html, const char* content_base, const char* cc) override;
};
