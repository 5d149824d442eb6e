// send_report: sends one message a number of times over an open connection and reports each
// copy to the run's output.
#pragma once

#include <cstdint>

#include <string_view>

#include "net/reply.h"

class MailSender;
class SendOutput;

// What comes before the line of an invalid reply.
inline constexpr char kInvalidReply[] = "Invalid reply from server: ";

// The line that comes right before a failure's report, when the sender's last reply has one:
// "Invalid reply from server: <the line without its line end>" after an invalid reply, or
// "Timed out: ..." after a reply that did not end within its limit.
void write_reply_problem(const MailSender& sender, SendOutput& out);

// One message as the sender face hands it over. Header values end at a 0 byte they may hold;
// the text is taken whole.
struct OutgoingMessage {
    std::string_view from;
    std::string_view to;
    std::string_view cc;
    std::string_view subject;
    std::string_view text;
    bool html = false;
};

// For each of `copies` copies: the sender's send (envelope or POST, then the message data with
// the sender's attachments) with from, to, cc (none when empty), subject, text and html, then
// the line (every line to `out`)
//   Sent <bytes_sent> bytes [ (with <n> attachments) ]to '<to>' <date text>
// preceded, with the program-wide verbose switch, by the lines "To: ", "Cc: ", "From: " and
// "Subject: " with their values. A copy that fails ends the sending with the lines
//   [Invalid reply from server: <the reply line>]   (only after an invalid reply)
//   [Timed out: ...]                                 (only after a reply cut at its limit)
//   Could not send:  error= <result>
//   Status: <the server's last reply line>
// Results: 0 every copy sent (also when copies is 0 or less: nothing is sent), 1 after a
// failure.
int send_report(MailSender& sender, const OutgoingMessage& message, std::int32_t copies,
                SendOutput& out);

