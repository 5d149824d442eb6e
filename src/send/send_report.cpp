#include "send/send_report.h"

#include <iostream>
#include <string>

#include "core/verbose.h"
#include "send/mail_sender.h"
#include "platform/clock.h"

void write_invalid_reply(const net::Reply& reply) {
    if (reply.invalid()) std::cout << kInvalidReply << reply.last_text() << std::endl;
}

std::string_view up_to_nul(std::string_view value) { return value.substr(0, value.find('\0')); }

int send_report(MailSender& sender, const OutgoingMessage& message, std::int32_t copies) {
    // Header values end at a 0 byte, as they always have; the text is taken whole.
    const std::string_view from = up_to_nul(message.from);
    const std::string_view to = up_to_nul(message.to);
    const std::string_view cc = up_to_nul(message.cc);
    const std::string_view subject = up_to_nul(message.subject);
    for (std::int32_t copy = 0; copy < copies; ++copy) {
        const int result = sender.send(from, to, cc, subject, message.text, message.html);
        if (result < 0) {
            write_invalid_reply(sender.last_reply());
            std::cout << "Could not send: " << " error= " << result << std::endl;
            std::cout << "Status: " << net::without_line_end(sender.last_line()) << std::endl;
            return 1;
        }
        if (verbose != 0) {
            std::cout << "To: " << to << std::endl;
            std::cout << "Cc: " << cc << std::endl;
            std::cout << "From: " << from << std::endl;
            std::cout << "Subject: " << subject << std::endl;
        }
        std::cout << "Sent " << sender.bytes_sent << " bytes ";
        if (!sender.attachments.empty())
            std::cout << " (with " << sender.attachments.size() << " attachments) ";
        std::cout << "to '" << to << "' " << platform::date_text_now() << std::endl;
    }
    return 0;
}
