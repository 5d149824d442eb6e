#include "net/smtp_session.h"

namespace net {

std::string envelope_address(std::string_view element) {
    std::string_view address = element;
    if (const std::size_t open = element.find('<'); open != std::string_view::npos) {
        address = element.substr(open + 1);
        address = address.substr(0, address.find('>'));
    } else if (const std::size_t paren = element.find('('); paren != std::string_view::npos) {
        address = element.substr(0, paren);
    }
    std::string clean;
    for (char c : address)
        if (c != '\r' && c != '\n') clean += c;
    return clean;
}

Reply SmtpSession::open(std::string_view host, std::string_view service) {
    Reply greeting = MailSession::open(host, service);
    if (greeting.result() < 0) return greeting;
    return command("HELO " + TcpConnection::local_host_name() + "\r\n");
}

const Reply* SmtpSession::send_recipients(std::string_view list) {
    for (;;) {
        const std::size_t comma = list.find(',');
        const Reply& reply =
            command("RCPT TO: <" + envelope_address(list.substr(0, comma)) + ">\r\n");
        if (reply.result() < 0) return &reply;
        if (comma == std::string_view::npos) return nullptr;
        list.remove_prefix(comma + 1);
    }
}

Reply SmtpSession::begin_message(std::string_view from, std::string_view to,
                                 std::string_view cc) {
    const Reply& sender = command("MAIL FROM: <" + envelope_address(from) + ">\r\n");
    if (sender.result() < 0) return sender;
    if (const Reply* stop = send_recipients(to)) return *stop;
    if (!cc.empty()) {
        if (const Reply* stop = send_recipients(cc)) return *stop;
    }
    return command("DATA\r\n");
}

}  // namespace net
