/*
 * Sends one message repeatedly through a sender that is already connected, writing a result line
 * after each copy. The first negative result stops the loop: the reply problem is written first,
 * then the error number and the last server line, and the failure is noted for the run. Nothing
 * here closes the connection; that stays with the caller.
 */
#include "send/send_report.h"

#include <string>

#include "core/failure_note.h"
#include "core/text_helpers.h"
#include "core/verbose.h"
#include "send/mail_sender.h"
#include "send/send_output.h"
#include "platform/clock.h"

// The checks are independent, so one failure can produce several lines, or none at all.
void write_reply_problem(const MailSender& sender, SendOutput& out) {
    const net::Reply& reply = sender.last_reply();
    if (!sender.problem().empty()) out.line(sender.problem());
    if (reply.invalid()) out.line(kInvalidReply + std::string(reply.last_text()));
    if (reply.timed_out()) out.line(net::reply_timed_out_line(sender.time_limits()));
    if (sender.data_timed_out()) out.line(net::send_timed_out_line(sender.time_limits()));
}

namespace {

// "Sent <bytes> bytes [ (with <n> attachments) ]to '<to>' <date text>".
std::string sent_line(const MailSender& sender, std::string_view to) {
    // With 512 bytes and 2 attachments the text starts "Sent 512 bytes  (with 2 attachments) to
    // '", with two spaces before the parenthesis.
    std::string line = "Sent " + std::to_string(sender.bytes_sent) + " bytes ";
    if (!sender.attachments.empty())
        line += " (with " + std::to_string(sender.attachments.size()) + " attachments) ";
    line += "to '";
    line += to;
    line += "' " + platform::date_text_now();
    return line;
}

}  // namespace

int send_report(MailSender& sender, const OutgoingMessage& message, std::int32_t copies,
                SendOutput& out) {
    // Header values end at a 0 byte, as they always have; the text is taken whole.
    const std::string_view from = up_to_nul(message.from);
    const std::string_view to = up_to_nul(message.to);
    const std::string_view cc = up_to_nul(message.cc);
    const std::string_view subject = up_to_nul(message.subject);
    for (std::int32_t copy = 0; copy < copies; ++copy) {
        const int result = sender.send(from, to, cc, subject, message.text, message.html);
        if (result < 0) {
            write_reply_problem(sender, out);
            out.line("Could not send:  error= " + std::to_string(result));
            // The line end is cut because line() takes its text without one.
            out.line("Status: " + std::string(net::without_line_end(sender.last_line())));
            note_failure(sender.failure_words());
            return 1;
        }
        if (verbose != 0) {
            out.line("To: " + std::string(to));
            out.line("Cc: " + std::string(cc));
            out.line("From: " + std::string(from));
            out.line("Subject: " + std::string(subject));
        }
        out.line(sent_line(sender, to));
    }
    return 0;
}
