#include "net/smtp_session.h"

#include "core/address_list.h"

namespace net {

std::string envelope_address(std::string_view element) {
    std::vector<std::string> addresses = list_addresses(element);
    return addresses.empty() ? std::string() : std::move(addresses.front());
}

Reply SmtpSession::open(std::string_view host, std::string_view service) {
    Reply greeting = MailSession::open(host, service);
    if (greeting.result() < 0) return greeting;
    if (channel_.tls().mode == TlsMode::starttls) return open_with_starttls();
    return command("HELO " + TcpConnection::local_host_name() + "\r\n");
}

Reply SmtpSession::open_with_starttls() {
    const std::string ehlo = "EHLO " + TcpConnection::local_host_name() + "\r\n";
    const Reply offered = command(ehlo);
    if (!offered.answered())
        return offered;
    // The first line names the server; the extensions follow.
    bool offers = false;
    for (std::size_t i = 1; offered.positive() && i < offered.lines.size(); ++i)
        offers = offers || names_capability(std::string_view(offered.lines[i]).substr(4), "STARTTLS");
    if (!offers) return refuse_tls("the server does not offer STARTTLS");
    if (std::optional<Reply> failed = start_tls_after(command("STARTTLS\r\n"), 220, "STARTTLS"))
        return *failed;
    return command(ehlo);
}

const Reply* SmtpSession::send_recipients(std::string_view list) {
    for (const std::string& address : list_addresses(list)) {
        const Reply& reply = command("RCPT TO: <" + address + ">\r\n");
        if (reply.result() < 0) return &reply;
    }
    return nullptr;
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
