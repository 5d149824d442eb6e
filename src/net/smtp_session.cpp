/*
 * Carries the SMTP dialogue from the greeting to the DATA reply. open picks HELO or EHLO from the
 * TLS mode and the login that set_login stored, so set_login has to come before it; the EHLO path
 * may pass through STARTTLS and goes on to log_in when there is a login. A positive EHLO reply
 * fills capabilities_, which log_in and accepts_size read later. begin_message then sends the
 * envelope and stops at the first failing reply.
 */
#include "net/smtp_session.h"

#include "core/address_list.h"

namespace net {

std::string envelope_address(std::string_view element) {
    std::vector<std::string> addresses = list_addresses(element);
    return addresses.empty() ? std::string() : std::move(addresses.front());
}

void SmtpSession::set_login(const LoginSettings& login) {
    has_login_ = login.given();
    user_ = login.user;
    password_.assign(login.password);
    xoauth2_ = login.xoauth2;
    set_login_needs_tls(login.needs_tls());
}

Reply SmtpSession::open(std::string_view host, std::string_view service) {
    // Forgets the previous server: after a HELO greeting the fields stay empty, and accepts_size
    // then finds no limit.
    capabilities_ = SmtpCapabilities{};
    Reply greeting = MailSession::open(host, service);
    if (greeting.result() < 0) return greeting;
    // Without TLS and a login the dialogue stays the plain one, byte for byte.
    if (!channel_.tls().on() && !has_login_)
        return command("HELO " + TcpConnection::local_host_name() + "\r\n");
    Reply greeted = greet_extended();
    if (greeted.result() < 0 || !has_login_) return greeted;
    return log_in();
}

Reply SmtpSession::greet_extended() {
    const std::string ehlo = "EHLO " + TcpConnection::local_host_name() + "\r\n";
    const Reply& offered = command(ehlo);
    if (!offered.answered()) return offered;
    const bool starttls = channel_.tls().mode == TlsMode::starttls;
    if (!offered.positive()) {
        // An old server that knows HELO alone has neither STARTTLS nor AUTH.
        if (starttls) return refuse_tls("the server does not offer STARTTLS");
        // Only a 5xx reply is taken as EHLO being unknown; a 421, for example, goes back to the
        // caller as it is.
        if (offered.code < 500) return offered;
        if (has_login_)
            return give_up(login_failure_line(host_, "the server does not offer authentication"));
        return command("HELO " + TcpConnection::local_host_name() + "\r\n");
    }
    capabilities_ = read_capabilities(offered.lines);
    if (!starttls) return offered;
    return open_with_starttls();
}

Reply SmtpSession::open_with_starttls() {
    if (!capabilities_.starttls) return refuse_tls("the server does not offer STARTTLS");
    // What the server said in the clear counts for nothing once TLS runs.
    capabilities_ = SmtpCapabilities{};
    // A filled optional is the failure to report; an empty one lets the second EHLO go out.
    if (std::optional<Reply> failed = start_tls_after(command("STARTTLS\r\n"), 220, "STARTTLS"))
        return *failed;
    const Reply& again = command("EHLO " + TcpConnection::local_host_name() + "\r\n");
    if (again.positive()) capabilities_ = read_capabilities(again.lines);
    return again;
}

bool SmtpSession::accepts_size(std::uint64_t bytes) {
    // With a limit of 1000, a message of 1000 bytes passes and one of 1001 is refused.
    if (capabilities_.size == 0 || bytes <= capabilities_.size) return true;
    problem_ = "Refused: the message is too large for " + host_ + " (" + std::to_string(bytes) +
               " bytes, the server takes at most " + std::to_string(capabilities_.size) + ")";
    return false;
}

const Reply* SmtpSession::send_recipients(std::string_view list) {
    for (const std::string& address : list_addresses(list)) {
        const Reply& reply = command("RCPT TO: <" + address + ">\r\n");
        if (reply.result() < 0) return &reply;
    }
    // A list that names no mailbox also ends here, with nothing sent.
    return nullptr;
}

Reply SmtpSession::begin_message(std::string_view from, std::string_view to,
                                 std::string_view cc) {
    // Drops a text that accepts_size or an earlier message may have left in problem_.
    problem_.clear();
    const Reply& sender = command("MAIL FROM: <" + envelope_address(from) + ">\r\n");
    if (sender.result() < 0) return sender;
    if (const Reply* stop = send_recipients(to)) return *stop;
    if (!cc.empty()) {
        if (const Reply* stop = send_recipients(cc)) return *stop;
    }
    return command("DATA\r\n");
}

}  // namespace net
