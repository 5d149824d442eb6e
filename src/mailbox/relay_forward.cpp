/*
 * Rewrites a retrieved message into wire form and passes it to a sender that lives only for that
 * one call. The client supplies the text, while the settings supply the server, the switches and
 * the attachments. The settings also carry state between calls: the attachments are used up by the
 * first call, and msg is replaced each time.
 */
#include "mailbox/relay_forward.h"

#include <iostream>
#include <string_view>

#include "send/send_batch.h"
#include "send/send_report.h"
#include "core/verbose.h"
#include "mailbox/page_text.h"
#include "mailbox/pop3_client.h"
#include "send/mail_sender.h"

std::string relay_wire_text(const char* text, std::size_t length, bool raw) {
    std::string wire;
    // Leaves room for one added CR per 32 input bytes plus the end-of-data line; text with shorter
    // lines just makes the string grow.
    wire.reserve(length + length / 32 + 8);
    char previous = '\0';
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        // Looks at the input byte before, so an existing CR LF stays as it is while "a\nb" becomes
        // "a\r\nb".
        if (c == '\n' && previous != '\r') wire += '\r';
        wire += c;
        previous = c;
    }
    auto ends_with = [&wire](std::string_view tail) {
        return wire.size() >= tail.size() &&
               wire.compare(wire.size() - tail.size(), tail.size(), tail) == 0;
    };
    // A lone ".\r\n" is already a complete empty message. Otherwise the dot must stand on its own
    // line: "Hi\n" has become "Hi\r\n" and ends as "Hi\r\n.\r\n", and empty text ends as ".\r\n".
    if (raw && wire != ".\r\n" && !ends_with("\r\n.\r\n")) {
        if (!wire.empty() && !ends_with("\r\n")) wire += "\r\n";
        wire += ".\r\n";
    }
    return wire;
}

int forward_message(Pop3Client& client, RunSettings& settings) {
    MailSender sender(settings.news ? MailSender::Protocol::nntp : MailSender::Protocol::smtp);
    const SharedString& port = settings.news ? settings.nntp_port : settings.smtp_port;
    sender.options.raw = settings.raw != 0;
    sender.trace = verbose != 0;
    // Files named with -a: go with the first message forwarded in the run.
    sender.attachments = std::move(settings.attachments);
    // A moved-from vector has no specified contents, so it is emptied explicitly to keep later
    // messages from carrying the files. They are gone from the settings even when the connection
    // below fails.
    settings.attachments.clear();
    const int connected = sender.connect(settings.relay.c_str(), port.c_str());
    if (connected < 0) {
        // In HTML output the values are page text.
        auto shown = [&settings](std::string_view value) {
            return settings.html ? escape_markup(value) : std::string(value);
        };
        if (sender.last_reply().invalid())
            std::cout << kInvalidReply << shown(sender.last_reply().last_text()) << std::endl;
        auto shown_setting = [&shown](const SharedString& value) {
            return shown(std::string_view(value.c_str(), static_cast<std::size_t>(value.length())));
        };
        std::cout << "Could not connect to relay: " << shown_setting(settings.relay) << ":"
                  << shown_setting(port) << ", error= " << connected << std::endl;
        return 1;
    }
    const char* text = client.text() != nullptr ? client.text() : "";
    const std::string wire = relay_wire_text(text, client.message.text_length(), settings.raw != 0);
    settings.msg = SharedString::from_bytes(wire.data(), wire.size());
    if (send_batch(settings.scan_headers, sender, settings.msg, settings.html, settings.cnt,
                   settings.last_to) != 0)
        return 1;
    sender.quit();
    sender.drop_connection();
    return 0;
}
