/*
 * Sends the same message cnt times through one MailClient and reports each copy on standard
 * output. The first negative result ends the run with 1, after the error code and the session's
 * last line are printed. Copies sent before that are not undone.
 */
#include "compose/send_report.h"

#include <cstring>
#include <iostream>
#include <string>

#include "core/verbose.h"
#include "net/mail_client.h"
#include "platform/clock.h"

void write_invalid_reply(const net::Reply& reply) {
    if (reply.invalid()) std::cout << kInvalidReply << reply.last_text() << std::endl;
}

// A cnt of 0 or less sends nothing and returns 0. With cnt 3 and a failure on the second copy, one
// copy is reported as sent and the third is never tried.
int send_report(MailClient& client, const SharedString& from, const SharedString& to,
                const SharedString& cc, const SharedString& subject, const SharedString& text,
                std::int32_t html, std::int32_t cnt) {
    for (std::int32_t copy = 0; copy < cnt; ++copy) {
        // The sender fills both leading arguments, and an empty cc goes as a null pointer, not as
        // an empty string.
        const int result = client.write_message(from.c_str(), from.c_str(), to.c_str(),
                                                subject.c_str(), text.c_str(), text.length(),
                                                html, nullptr, cc.empty() ? nullptr : cc.c_str());
        if (result < 0) {
            write_invalid_reply(client.last_reply());
            std::cout << "Could not send: " << " error= " << result << std::endl;
            std::cout << "Status: " << net::without_line_end(client.session().last_line())
                      << std::endl;
            return 1;
        }
        if (verbose != 0) {
            std::cout << "To: " << to << std::endl;
            std::cout << "Cc: " << cc << std::endl;
            std::cout << "From: " << from << std::endl;
            std::cout << "Subject: " << subject << std::endl;
        }
        std::cout << "Sent " << client.bytes_sent << " bytes ";
        if (client.attachments.count > 0)
            std::cout << " (with " << client.attachments.count << " attachments) ";
        std::cout << "to '" << to << "' " << platform::date_text_now() << std::endl;
    }
    return 0;
}
