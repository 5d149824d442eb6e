// MailSession: the dialogue of a line protocol with three-digit replies that one message goes
// through: greeting, the protocol's start of a message, the data on the connection, the reply
// after the end of data, QUIT. This base says nothing to start a message; SmtpSession and
// NntpSession say what their protocols need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "net/byte_stream.h"
#include "net/command_channel.h"
#include "net/reply.h"

namespace net {

class MailSession {
public:
    MailSession() : channel_(ReplyStyle::coded) {}
    virtual ~MailSession() = default;
    MailSession(const MailSession&) = delete;
    MailSession& operator=(const MailSession&) = delete;

    // Connects and reads the greeting. Results: the greeting, or a failed reply carrying the
    // connection's negated error (-1 without a socket, -11001, -11004, -10061, ...). A login
    // that needs TLS (set_login_needs_tls) on a run without TLS connects nowhere: -1 with
    // problem() set.
    virtual Reply open(std::string_view host, std::string_view service);

    // Starts one message from `from` to the `to` list and the `cc` list (both "," separated;
    // an empty cc list means none). Results: the reply that ended this step; the data may be
    // written when its result() is 0 or more. This base sends nothing and accepts.
    virtual Reply begin_message(std::string_view from, std::string_view to, std::string_view cc);

    // Where the message data goes after begin_message.
    ByteStream& data_stream() { return channel_.connection(); }
    // True when the last send found the server taking nothing within the send limit.
    bool send_timed_out() { return channel_.connection().send_timed_out(); }

    // The reply after the end of data (the trace says "data sent" first).
    Reply end_message();

    // "QUIT" and its reply.
    Reply quit();
    // Closes the connection without a word.
    void close() { channel_.close(); }

    // The last reply read.
    const Reply& last_reply() const { return channel_.last_reply(); }
    // The last line received (see CommandChannel::last_line).
    const std::string& last_line() const { return channel_.last_line(); }

    void set_trace(bool on) { channel_.set_trace(on); }
    bool trace() const { return channel_.trace(); }
    void set_trace_sink(TraceSink& sink) { channel_.set_trace_sink(sink); }
    void set_reply_waits(int waits) { channel_.set_reply_waits(waits); }
    void set_time_limits(const TimeLimits& limits) { channel_.set_time_limits(limits); }
    // The encryption of the next open.
    void set_tls(const TlsSettings& settings) { channel_.set_tls(settings); }
    // The line that says why TLS could not start, "" when it did or was not asked for.
    const std::string& tls_problem() const { return channel_.tls_problem(); }
    // The line that says why the session could not go on when no reply says it: TLS that
    // could not start, a login refused or impossible, a message too large. "" when none.
    const std::string& problem() const {
        return channel_.tls_problem().empty() ? problem_ : channel_.tls_problem();
    }
    // Credentials that may go only over TLS: open() refuses a run without TLS.
    void set_login_needs_tls(bool on) { login_needs_tls_ = on; }

protected:
    // Sends a command and reads its reply (the trace shows `shown`).
    virtual const Reply& command(std::string_view line, std::string_view shown);
    const Reply& command(std::string_view line) { return command(line, line); }
    // Fails the start of TLS (see CommandChannel::refuse_tls). Results: the failed reply (-1).
    Reply refuse_tls(std::string_view reason);
    // The handshake after the server's go-ahead `go_ahead` (a reply of code `code`; any other
    // is refused as `command_name` refused). Results: null when TLS runs, else the failure.
    std::optional<Reply> start_tls_after(const Reply& go_ahead, int code,
                                         std::string_view command_name);

    CommandChannel channel_;
    std::string host_;     // as the last open named it
    std::string problem_;  // see problem()

private:
    bool login_needs_tls_ = false;
};

}  // namespace net
