// CommandChannel: the line dialogue every mail session is made of: a connection, command lines
// sent whole, replies read line by line until the reply ends, each checked for its shape, and
// the -v trace that echoes commands and reply lines to its trace sink (standard output unless
// set).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/reply.h"
#include "net/tcp_connection.h"
#include "net/time_limits.h"
#include "net/tls_settings.h"
#include "net/trace_sink.h"

namespace net {

class CommandChannel {
public:
    explicit CommandChannel(ReplyStyle style) : style_(style) {}

    // Connects; with implicit TLS the handshake follows at once. Results: 0, or the
    // connection's negated error (-1 without a socket or when TLS could not start: see
    // tls_problem).
    int connect(std::string_view host, std::string_view service);
    // The encryption of the next connections (none unless set).
    void set_tls(const TlsSettings& settings) { tls_ = settings; }
    const TlsSettings& tls() const { return tls_; }
    // The handshake on the open connection, with the host of the last connect; the trace shows
    // the session. A failure closes the connection. Results: as TcpConnection::start_tls.
    int start_tls();
    // Why TLS could not start: the whole line ("Could not start TLS with HOST: ..."), or "".
    const std::string& tls_problem() const { return tls_problem_; }
    // Fails the start of TLS for `reason` (the server does not offer it, ...): the connection
    // is closed and tls_problem() tells why.
    void refuse_tls(std::string_view reason);
    TcpConnection& connection() { return connection_; }
    bool connected() const { return connection_.connected(); }
    void close() { connection_.close(); }

    void set_trace(bool on) { trace_ = on; }
    bool trace() const { return trace_; }
    // Where the trace goes; the sink must outlive the channel's use of it.
    void set_trace_sink(TraceSink& sink) { sink_ = &sink; }
    TraceSink& trace_sink() const { return *sink_; }
    // One-second waits for each reply line before the server counts as silent.
    void set_reply_waits(int waits) { reply_waits_ = waits; }
    // The time limits of the connect and of each reply; the next connect takes them.
    void set_time_limits(const TimeLimits& limits) { limits_ = limits; }
    const TimeLimits& time_limits() const { return limits_; }

    // Sends a command line (its CR LF included); the trace shows `shown` in its place.
    // Results: the bytes sent, or a negated error.
    int send(std::string_view line, std::string_view shown);
    int send(std::string_view line) { return send(line, line); }

    // Reads one reply; also kept as last_reply(). With `waits` above 0, a silent server is
    // given that many one-second waits for it instead of the usual ones. `answers`: what the
    // reply answers (Reply::answers).
    const Reply& read_reply(int waits = 0, std::string_view answers = {});
    // send, then read_reply.
    const Reply& command(std::string_view line, std::string_view shown);
    const Reply& command(std::string_view line) { return command(line, line); }

    const Reply& last_reply() const { return reply_; }
    // The last line received, line end included: it stays when a reply brings no line (silence,
    // a failure, a close before a byte; a POP3 reply cut by a close leaves it empty).
    const std::string& last_line() const { return last_line_; }

    // After a positive reply: the lines of a listing up to its end line "." (which is not
    // kept), line ends removed, within the reply limit. Results: false when the listing did
    // not end (silence, the close, a failure).
    bool read_listing(std::vector<std::string>& lines);

    // Waits `waits` one-second waits (0: the reply waits, see waits_for) until a line, the
    // close or an error is there; never past the connection's deadline.
    // Results: true when something is there on an open connection.
    bool wait_for_line(int waits = 0);

    // Writes one protocol line to the trace sink, without its trailing carriage returns and
    // line feeds.
    void echo(std::string_view line) const;

    // Longest reply line taken as one line.
    static constexpr std::size_t kMaxReplyLine = 64 * 1024;
    // One-second waits for a reply before the server counts as silent.
    static constexpr int kReplyWaits = 299;

private:
    // The one-second waits for a silent server: `asked` when above 0, else those of the time
    // limits when set, else set_reply_waits.
    int waits_for(int asked) const;
    // Reads one line into the reply (`waits` for a silent server) and decides whether the
    // reply goes on.
    bool read_line(int waits);
    // Takes a line that came whole (or was cut by the close); the same result.
    bool take_line(std::string line, int got);
    void echo_reply_line(std::string_view line) const;

    ReplyStyle style_;
    TcpConnection connection_;
    Reply reply_;
    std::string last_line_;
    bool trace_ = false;
    TraceSink* sink_ = &console_trace();
    int reply_waits_ = kReplyWaits;
    TimeLimits limits_;
    TlsSettings tls_;
    std::string host_;
    std::string tls_problem_;
};

}  // namespace net
