// MailSender: the sending connection of a run: an SMTP session, or an NNTP session for news,
// the run's write options and the attachments of the message being sent.
//
// Results of connect, send, quit: 1 accepted reply; 0 the server closed the connection; -1 a
// refusal, an invalid reply, no reply within 299 one-second waits, or not connected; other
// negatives are negated socket errors (-10060 also for a reply that did not end within its
// time limit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mime/message.h"
#include "net/login_settings.h"
#include "net/mail_session.h"
#include "net/nntp_session.h"
#include "net/smtp_session.h"

class MailSender {
public:
    enum class Protocol { smtp, nntp };

    // A sender over a new session of the protocol (nntp sets options.news).
    explicit MailSender(Protocol protocol);
    // A sender over a session made elsewhere (a plain session says nothing before the data).
    explicit MailSender(std::unique_ptr<net::MailSession> session);

    // Connects and reads the greeting (SMTP: and says HELO, or EHLO and logs in), traced when
    // `trace` is set.
    int connect(std::string_view host, std::string_view service);
    // NNTP: the user name and password for "AUTHINFO"; nothing for SMTP.
    void set_credentials(std::string_view user, std::string_view password);
    // The login of the next connect (nothing without a user name): SMTP AUTH, or NNTP
    // "AUTHINFO" in place of set_credentials. Unless it allows cleartext, it goes only over TLS.
    void set_login(const net::LoginSettings& login);

    // Sends one message: the session's start of a message, the message data with the listed
    // attachments, the reply after the end of data; bytes_sent gets the body length.
    // Results: -1 without sending when from or to is empty, or (SMTP) when the message is
    // larger than the server's SIZE (problem() says so); the start's result when negative;
    // -1 when the multipart body cannot be built; -10060 when the server stopped taking the
    // data (see data_timed_out); else the final reply's result.
    int send(std::string_view from, std::string_view to, std::string_view cc,
             std::string_view subject, std::string_view text, bool html);

    // "QUIT" and its reply's result.
    int quit();
    // quit, the attachment list emptied, the connection closed.
    void close();
    // Closes the connection without a word.
    void drop_connection() { session_->close(); }
    // Where the trace goes (standard output unless set); the sink must outlive the sender.
    void set_trace_sink(net::TraceSink& sink) { session_->set_trace_sink(sink); }
    // The time limits of the connection and of each reply (from the next connect on); an
    // SMTP sender takes SMTP's own where the run set none (net::smtp_time_limits).
    void set_time_limits(const net::TimeLimits& limits) {
        limits_ = smtp_ != nullptr ? net::smtp_time_limits(limits) : limits;
        session_->set_time_limits(limits_);
    }
    const net::TimeLimits& time_limits() const { return limits_; }
    // The encryption of the connection (from the next connect on).
    void set_tls(const net::TlsSettings& settings) { session_->set_tls(settings); }
    // The line that says why the session could not go on when no reply says it (TLS, the
    // login, the SIZE limit), "" when none.
    const std::string& problem() const { return session_->problem(); }

    const net::Reply& last_reply() const { return session_->last_reply(); }
    // True when the last send ended because the server took none of the data within the
    // send limit (send() then gave -10060).
    bool data_timed_out() const { return data_timed_out_; }
    // The last line received (for the "Status:" line of a failure).
    const std::string& last_line() const { return session_->last_line(); }
    // Why the last connect or send failed, in words for standard error: the problem() line,
    // the connection's error or the server's reply ("connection refused by HOST port 25", "the
    // server refused RCPT TO: <a@b.c>: 550 no such user"); "" after a success.
    const std::string& failure_words() const { return failure_words_; }

    mime::WriteOptions options;
    std::vector<std::string> attachments;  // paths, for the next message
    std::int32_t bytes_sent = 0;
    bool trace = false;

private:
    // send without its failure words.
    int send_once(std::string_view from, std::string_view to, std::string_view cc,
                  std::string_view subject, std::string_view text, bool html);
    // The session with the current trace switch.
    net::MailSession& session() {
        session_->set_trace(trace);
        return *session_;
    }

    std::unique_ptr<net::MailSession> session_;
    net::NntpSession* nntp_ = nullptr;  // the session, when it is an NNTP one
    net::SmtpSession* smtp_ = nullptr;  // the session, when it is an SMTP one
    net::TimeLimits limits_;
    bool data_timed_out_ = false;
    std::string failure_words_;
};
