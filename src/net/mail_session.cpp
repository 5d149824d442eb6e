/*
 * Runs the shared steps of sending a message: open connects and reads the greeting, begin_message
 * accepts without sending, the caller writes the data to the stream, and end_message reads the
 * verdict. Failures that no server reply describes come back as failed replies with a negative
 * error.
 */
#include "net/mail_session.h"

#include "net/login_settings.h"

namespace net {

Reply MailSession::open(std::string_view host, std::string_view service) {
    host_ = host;
    problem_.clear();
    // Decided before connecting, so a login that needs TLS never reaches the network on a run
    // without it.
    if (login_needs_tls_ && !channel_.tls().on()) {
        problem_ = cleartext_login_line(host);
        return Reply::failure(ReplyStyle::coded, -1);
    }
    const int connected = channel_.connect(host, service);
    if (connected < 0) return Reply::failure(ReplyStyle::coded, connected);
    return channel_.read_reply();
}

Reply MailSession::begin_message(std::string_view, std::string_view, std::string_view) {
    Reply accepted;
    accepted.status = Reply::Status::positive;
    return accepted;
}

Reply MailSession::end_message() {
    if (channel_.trace()) channel_.trace_sink().trace_line("data sent");
    // A value above 0 replaces the usual waits for this reply alone; 0 keeps them.
    return channel_.read_reply(channel_.time_limits().end_of_data_waits, "the message");
}

Reply MailSession::refuse_tls(std::string_view reason) {
    channel_.refuse_tls(reason);
    return Reply::failure(ReplyStyle::coded, -1);
}

std::optional<Reply> MailSession::start_tls_after(const Reply& go_ahead, int code,
                                                  std::string_view command_name) {
    // A reply that never came whole is reported as such.
    if (!go_ahead.answered())
        return go_ahead;
    // Only the exact code will do: another positive code also closes the connection.
    if (go_ahead.code != code) return refuse_tls("the server refused " + std::string(command_name));
    const int started = channel_.start_tls();
    if (started < 0) return Reply::failure(ReplyStyle::coded, started);
    return std::nullopt;
}

Reply MailSession::quit() { return command("QUIT\r\n"); }

const Reply& MailSession::command(std::string_view line, std::string_view shown) {
    return channel_.command(line, shown);
}

}  // namespace net
