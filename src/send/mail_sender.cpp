/*
 * Drives one mail session through connecting, sending and quitting, and turns its replies into
 * result numbers. The session is held through its base type, while nntp_ and smtp_ point at the
 * same object for the calls that only one protocol has. Calls that talk to the server mostly go
 * through session(), which first passes on the current trace switch.
 */
#include "send/mail_sender.h"

#include <functional>

#include "core/progress_display.h"
#include "mime/message_writer.h"
#include "net/smtp_session.h"
#include "platform/sockets.h"
#include "send/progress_stream.h"

MailSender::MailSender(Protocol protocol) {
    if (protocol == Protocol::nntp) {
        auto nntp = std::make_unique<net::NntpSession>();
        // The typed pointer is taken before ownership moves to session_; it stays valid as long as
        // session_ keeps the object.
        nntp_ = nntp.get();
        session_ = std::move(nntp);
        options.news = true;
    } else {
        auto smtp = std::make_unique<net::SmtpSession>();
        smtp_ = smtp.get();
        session_ = std::move(smtp);
    }
    // Comes after smtp_ is set, because set_time_limits picks SMTP's own limits by that pointer.
    set_time_limits(limits_);
}

// Both typed pointers stay null here, so set_credentials, set_login and the size check in send do
// nothing.
MailSender::MailSender(std::unique_ptr<net::MailSession> session) : session_(std::move(session)) {}

int MailSender::connect(std::string_view host, std::string_view service) {
    return session().open(host, service).result();
}

void MailSender::set_credentials(std::string_view user, std::string_view password) {
    if (nntp_ != nullptr) nntp_->set_credentials(user, password);
}

void MailSender::set_login(const net::LoginSettings& login) {
    if (smtp_ != nullptr) smtp_->set_login(login);
    if (nntp_ != nullptr && login.given()) {
        nntp_->set_credentials(login.user, login.password);
        nntp_->set_login_needs_tls(login.needs_tls());
    }
}

int MailSender::send(std::string_view from, std::string_view to, std::string_view cc,
                     std::string_view subject, std::string_view text, bool html) {
    // Reset before the early returns, so a send that stops there does not show the values of the
    // one before.
    bytes_sent = 0;
    data_timed_out_ = false;
    if (from.empty() || to.empty()) return -1;
    mime::Message message{std::string(to), std::string(cc), std::string(from),
                          std::string(subject), text, html, attachments};
    // A server that announced its limit is not offered a larger message at all.
    if (smtp_ != nullptr && smtp_->capabilities().size != 0 &&
        !smtp_->accepts_size(mime::message_size_bound(message, options)))
        return -1;
    const net::Reply begun = session().begin_message(from, to, cc);
    if (begun.result() < 0) return begun.result();

    // On a terminal a long send shows its progress on standard error.
    ProgressDisplay progress("sending", 0);
    ProgressStream counted(session_->data_stream(), progress);
    net::ByteStream& data = progress.active() ? counted : session_->data_stream();
    std::function<void(std::uint64_t)> planned;
    // Without an active display this stays empty, and the data goes straight to the session's
    // stream.
    if (progress.active()) planned = [&progress](std::uint64_t size) { progress.set_total(size); };
    const int written = mime::write_message_data(data, message, options, bytes_sent, planned);
    progress.finish();
    if (written < 0) return -1;
    // A server that stopped taking the data will not read a reply's worth either.
    data_timed_out_ = session_->send_timed_out();
    // The final reply is not waited for after a timeout; the negated socket error tells this case
    // from a plain -1.
    if (data_timed_out_) return -platform::kErrTimedOut;
    return session_->end_message().result();
}

int MailSender::quit() { return session().quit().result(); }

void MailSender::close() {
    quit();
    attachments.clear();
    session_->close();
}
