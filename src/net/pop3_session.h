// Pop3Session: the client side of POP3: greeting, USER/PASS (or AUTH PLAIN) login, STAT, LIST
// with RETR or TOP (the message lines go to a caller's LineSink), DELE and QUIT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"
#include "net/command_channel.h"
#include "net/line_sink.h"
#include "net/reply.h"

namespace net {

// The message count of a "+OK count size" reply: 0 when absent or below 0, at most INT32_MAX.
std::int32_t status_count(std::string_view reply);
// The size of a "+OK number size" reply: 0 when absent or below 0.
std::size_t listed_size(std::string_view reply);
// Whether a CAPA listing asks for AUTH PLAIN: it offers SASL PLAIN and not USER.
bool prefers_auth_plain(const std::vector<std::string>& capabilities);

class Pop3Session {
public:
    Pop3Session() : channel_(ReplyStyle::pop3) {}

    // Connects and reads the greeting; with STLS asked for, then "CAPA", "STLS" and the
    // handshake. Results: the greeting, or a failed reply carrying the connection's negated
    // error (-1 with tls_problem() set when the server does not offer STLS or refuses it).
    Reply open(std::string_view host, std::string_view service);
    // The encryption of the next open.
    void set_tls(const TlsSettings& settings) { channel_.set_tls(settings); }
    // The line that says why TLS could not start, "" when it did or was not asked for.
    const std::string& tls_problem() const { return channel_.tls_problem(); }

    // "USER name", then, after a positive reply, "PASS password" (the trace shows "PASS"
    // alone). Results: the USER reply when its result() is 0 or less, else the PASS reply; a
    // silent reply without sending when an argument holds a line break.
    // With TLS on, "CAPA" comes first: when the listing offers SASL PLAIN and not USER, the
    // login is the one line "AUTH PLAIN ..." (traced as "AUTH PLAIN ****") and its reply is the
    // result; otherwise USER and PASS as above (traced as "PASS ****"). A refused CAPA leaves
    // USER and PASS; a CAPA without a whole answer is the result.
    Reply login(std::string_view user, const Secret& password);

    // "STAT", "DELE n", "QUIT", "LIST n": each command's reply.
    Reply stat() { return channel_.command("STAT\r\n"); }
    Reply remove(int number);
    Reply quit() { return channel_.command("QUIT\r\n"); }
    Reply list(int number);

    // "RETR n" (or "TOP n 1" when `brief`), then the message lines, each handed to `sink`
    // until the sink has seen the end line. A connection that closes, fails or stays silent
    // ends the message where it is (a line cut short is dropped). The whole message must come
    // within the message limit for its listed `size` (message_limit_ms).
    // Results: the RETR/TOP reply; a timed-out one when the message did not end in time.
    Reply fetch(int number, bool brief, LineSink& sink, std::uint64_t size = 0);

    void close() { channel_.close(); }
    bool connected() const { return channel_.connected(); }
    const Reply& last_reply() const { return channel_.last_reply(); }
    // The last line received (see CommandChannel::last_line).
    const std::string& last_line() const { return channel_.last_line(); }
    void set_trace(bool on) { channel_.set_trace(on); }
    // Where the trace goes (standard output unless set); the sink must outlive the session.
    void set_trace_sink(TraceSink& sink) { channel_.set_trace_sink(sink); }
    void set_reply_waits(int waits) { channel_.set_reply_waits(waits); }
    void set_time_limits(const TimeLimits& limits) { channel_.set_time_limits(limits); }

    // Bytes asked of the connection per read of a message line; longer lines come in pieces.
    static constexpr std::size_t kMessageLineChunk = 512;

private:
    // CAPA, STLS and the handshake. Results: null when TLS runs, else the failure.
    std::optional<Reply> start_tls();
    // The lines of a message up to its end line. Results: true when the end line came.
    bool receive_message(LineSink& sink);

    CommandChannel channel_;
};

}  // namespace net
