#include "send/send_report.h"

#include <iostream>
#include <string>

#include "core/verbose.h"
#include "send/mail_sender.h"
#include "platform/clock.h"

void write_invalid_reply(const net::Reply& reply) {
    if (reply.invalid()) std::cout << kInvalidReply << reply.last_text() << std::endl;
}

int send_report(MailSender& sender, const SharedString& from, const SharedString& to,
                const SharedString& cc, const SharedString& subject, const SharedString& text,
                std::int32_t html, std::int32_t cnt) {
    const std::string_view body(text.c_str(), static_cast<std::size_t>(text.length()));
    for (std::int32_t copy = 0; copy < cnt; ++copy) {
        // Header values end at a 0 byte, as they always have; the text is taken whole.
        const int result = sender.send(from.c_str(), to.c_str(), cc.c_str(), subject.c_str(),
                                       body, html != 0);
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
