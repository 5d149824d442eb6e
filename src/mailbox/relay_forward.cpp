#include "mailbox/relay_forward.h"

#include <iostream>
#include <string_view>

#include "compose/send_batch.h"
#include "core/verbose.h"
#include "core/text_helpers.h"
#include "mailbox/pop3_client.h"
#include "net/mail_client.h"
#include "net/nntp_client.h"
#include "net/smtp_client.h"

std::string relay_wire_text(const char* text, std::size_t length, bool raw) {
    std::string wire;
    wire.reserve(length + length / 32 + 8);
    char previous = '\0';
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\n' && previous != '\r') wire += '\r';
        wire += c;
        previous = c;
    }
    auto ends_with = [&wire](std::string_view tail) {
        return wire.size() >= tail.size() &&
               wire.compare(wire.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (raw && wire != ".\r\n" && !ends_with("\r\n.\r\n")) {
        if (!wire.empty() && !ends_with("\r\n")) wire += "\r\n";
        wire += ".\r\n";
    }
    return wire;
}

namespace {

int forward_with(MailClient& sender, Pop3Client& client, const RelayJob& relay) {
    sender.raw = relay.raw;
    sender.trace = verbose;
    const int connected = sender.connect(relay.host.c_str(), relay.service.c_str());
    if (connected < 0) {
        // In HTML output the values are page text.
        auto shown = [&relay](const std::string& value) {
            return relay.html ? escape_markup(value) : std::string(value.c_str());
        };
        std::cout << "Could not connect to relay: " << shown(relay.host) << ":"
                  << shown(relay.service) << ", error= " << connected << std::endl;
        return 1;
    }
    const char* text = client.text() != nullptr ? client.text() : "";
    const std::string wire = relay_wire_text(text, client.message.text_length(), relay.raw);
    if (send_batch(relay.headers_from_text ? 1 : 0, sender,
                   SharedString::from_bytes(wire.data(), wire.size()), relay.html ? 1 : 0,
                   relay.copies, SharedString::from_bytes(relay.to.data(), relay.to.size())) != 0)
        return 1;
    sender.quit();
    sender.Socket::close();
    return 0;
}

}  // namespace

int forward_message(Pop3Client& client, const RelayJob& relay) {
    if (relay.news) {
        NntpClient sender(1, 1);
        return forward_with(sender, client, relay);
    }
    SmtpClient sender(1, 1);
    return forward_with(sender, client, relay);
}
