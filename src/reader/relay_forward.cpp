/*
 * Forwards a retrieved message through a sender made for that one call. The text is first put into
 * wire form, with CR LF line ends and, for raw sending, a closing end-of-data line, then given to
 * the batch sender. Attachments leave the shared job on the first call, so later calls find none.
 */
#include "reader/relay_forward.h"

#include <iostream>
#include <string_view>

#include "core/failure_note.h"
#include "send/send_batch.h"
#include "core/verbose.h"
#include "reader/pop3_client.h"
#include "send/mail_sender.h"
#include "send/send_output.h"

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
    // Tested after the line ends are converted, so a text ending in "\n.\n" already counts as
    // closed. Raw "Hi" becomes "Hi\r\n.\r\n", and an empty text becomes ".\r\n" alone.
    if (raw && wire != ".\r\n" && !ends_with("\r\n.\r\n")) {
        if (!wire.empty() && !ends_with("\r\n")) wire += "\r\n";
        wire += ".\r\n";
    }
    return wire;
}

int forward_message(Pop3Client& client, RelayJob& relay, MailboxView& view) {
    MailSender sender(relay.news ? MailSender::Protocol::nntp : MailSender::Protocol::smtp);
    sender.options.raw = relay.raw;
    sender.trace = verbose != 0;
    // Files named with -a: go with the first message forwarded in the run.
    sender.attachments = std::move(relay.attachments);
    // A moved-from vector has no guaranteed content; clearing it makes sure the next message
    // carries no attachments.
    relay.attachments.clear();
    // The relay job has no limits of its own, so the POP3 client's apply to this connection as
    // well.
    sender.set_time_limits(client.limits);
    sender.set_tls(relay.tls);
    sender.set_login(relay.login);
    const int connected = sender.connect(relay.host, relay.service);
    if (connected < 0) {
        if (!sender.problem().empty()) view.fatal_line(sender.problem());
        if (sender.last_reply().invalid()) view.invalid_reply(sender.last_reply().last_text());
        if (sender.last_reply().timed_out())
            view.fatal_line(net::reply_timed_out_line(sender.time_limits()));
        view.relay_failed(relay.host, relay.service, connected);
        note_failure(sender.failure_words());
        return 1;
    }
    const char* text = client.text() != nullptr ? client.text() : "";
    const std::string wire = relay_wire_text(text, client.message.text_length(), relay.raw);
    if (send_batch(relay.headers_from_text ? 1 : 0, sender, wire, relay.html, relay.copies,
                   relay.to, FileItems::ignored, console_output()) != 0)
        return 1;
    sender.quit();
    sender.drop_connection();
    return 0;
}
