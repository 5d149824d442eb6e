/*
 * Opens an NNTP connection, upgrades it to TLS when the settings ask for it, and sends commands
 * that log in on demand. Commands pass through command(), which hands a 480 refusal to
 * authenticate(); that sends the stored user name and password and repeats the refused command.
 * The TLS steps in open() bypass this path by talking to the channel directly.
 */
#include "net/nntp_session.h"

namespace net {

namespace {

// What the trace shows in place of the password line.
constexpr std::string_view kPasswordEcho = "AUTHINFO PASS ****";

// One "AUTHINFO" line without the line breaks of the value.
Secret authinfo_line(std::string_view keyword, const Secret& value) {
    Secret line;
    line.append("AUTHINFO ");
    line.append(keyword);
    line.append(" ");
    for (char c : value.reveal())
        if (c != '\r' && c != '\n') line.append(std::string_view(&c, 1));
    line.append("\r\n");
    return line;
}

}  // namespace

Reply NntpSession::open(std::string_view host, std::string_view service) {
    Reply greeting = MailSession::open(host, service);
    if (greeting.result() < 0 || channel_.tls().mode != TlsMode::starttls) return greeting;
    // The channel's own command: a "480" must not send credentials before TLS runs.
    const Reply listed = channel_.command("CAPABILITIES\r\n");
    std::vector<std::string> capabilities;
    if (!listed.answered())
        return listed;
    // Any other answered code skips the listing, leaves the list empty and so ends in the refusal
    // below.
    if (listed.code == 101 && !channel_.read_listing(capabilities))
        return refuse_tls("the server's capability list did not end");
    bool offers = false;
    for (const std::string& line : capabilities) offers = offers || names_capability(line, "STARTTLS");
    if (!offers) return refuse_tls("the server does not offer STARTTLS");
    if (std::optional<Reply> failed =
            start_tls_after(channel_.command("STARTTLS\r\n"), 382, "STARTTLS"))
        return *failed;
    return greeting;
}

void NntpSession::set_credentials(std::string_view user, std::string_view password) {
    has_credentials_ = true;
    user_.assign(user);
    password_.assign(password);
}

Reply NntpSession::begin_message(std::string_view, std::string_view, std::string_view) {
    return command("POST\r\n");
}

const Reply& NntpSession::command(std::string_view line, std::string_view shown) {
    const Reply& reply = channel_.command(line, shown);
    if (reply.status == Reply::Status::negative && reply.code == 480)
        return authenticate(line, shown);
    return reply;
}

const Reply& NntpSession::authenticate(std::string_view line, std::string_view shown) {
    // Without credentials the 480 is still the last reply, so the caller gets the refusal itself.
    if (!has_credentials_) return channel_.last_reply();
    {
        const Secret user_line = authinfo_line("USER", user_);
        const Reply& reply = channel_.command(user_line.reveal());
        if (reply.result() <= 0) return reply;
    }
    // A server content with the user name alone, such as one answering 281, gets no password line.
    if (channel_.last_reply().code == 381) {
        const Secret password_line = authinfo_line("PASS", password_);
        const Reply& reply = channel_.command(password_line.reveal(), kPasswordEcho);
        if (reply.result() < 0) return reply;
    }
    // Goes to the channel and not to command(), so a second 480 is returned instead of starting
    // another login.
    return channel_.command(line, shown);
}

}  // namespace net
