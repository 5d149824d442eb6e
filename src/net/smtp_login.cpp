// SmtpSession's login: the AUTH exchange after EHLO. Every line that carries a credential is a
// Secret and shows in the trace masked ("AUTH PLAIN ****", "****").
#include "net/sasl_responses.h"
#include "net/smtp_session.h"

namespace net {

namespace {

// The reply codes of the exchange: a challenge, and the login accepted.
constexpr int kChallenge = 334;
constexpr int kAccepted = 235;

// What the trace shows of a line with a credential.
constexpr std::string_view kMasked = "****";

}  // namespace

Reply SmtpSession::log_in() {
    if (!capabilities_.auth)
        return give_up(login_failure_line(host_, "the server does not offer authentication"));
    if (xoauth2_) {
        if (!capabilities_.xoauth2)
            return give_up(login_failure_line(host_, "the server does not offer XOAUTH2"));
        return log_in_xoauth2();
    }
    if (capabilities_.plain) return log_in_plain();
    if (capabilities_.login) return log_in_login();
    return give_up(login_failure_line(host_, "the server does not offer PLAIN or LOGIN"));
}

Reply SmtpSession::log_in_plain() {
    const Secret line = plain_command(user_, password_.reveal());
    const Reply& reply = command(line.reveal(), "AUTH PLAIN ****");
    return reply.code == kAccepted && reply.positive() ? reply : refused(reply);
}

Reply SmtpSession::log_in_login() {
    const Reply& asked = command("AUTH LOGIN\r\n");
    if (asked.code != kChallenge || !asked.positive()) return refused(asked);
    const Reply& named = command(base64_line("", user_).reveal(), kMasked);
    if (named.code != kChallenge || !named.positive()) return refused(named);
    const Reply& reply = command(base64_line("", password_.reveal()).reveal(), kMasked);
    return reply.code == kAccepted && reply.positive() ? reply : refused(reply);
}

Reply SmtpSession::log_in_xoauth2() {
    const Secret line = xoauth2_command(user_, password_.reveal());
    const Reply* reply = &command(line.reveal(), "AUTH XOAUTH2 ****");
    // A refused token comes as a challenge that carries the error; an empty line asks for the
    // final reply.
    if (reply->code == kChallenge && reply->positive()) reply = &command("\r\n");
    return reply->code == kAccepted && reply->positive() ? *reply : refused(*reply);
}

Reply SmtpSession::refused(const Reply& reply) {
    if (!reply.answered()) return reply;
    return give_up(login_refused_line(host_, reply.last_text()));
}

Reply SmtpSession::give_up(std::string line) {
    problem_ = std::move(line);
    // Nothing more is said but goodbye; its answer is not awaited.
    channel_.send("QUIT\r\n");
    channel_.close();
    return Reply::failure(ReplyStyle::coded, -1);
}

}  // namespace net
