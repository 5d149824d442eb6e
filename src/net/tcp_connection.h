// TcpConnection: one TCP connection to a server, over IPv6 or IPv4, with a receive buffer of
// its own so that lines are copied out in runs (a one-byte read or a long POP3 retrieval costs
// no system call per line), and the counted start-up and clean-up of the socket library. After
// start_tls the same buffer holds decrypted bytes and every send is encrypted; the time limits
// hold as before.
//
// Results: counts of 0 or more, or negated Windows Sockets error codes (connect: -11001 host not
// found, -11004 no such service, -10061 refused, -10060 timed out, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/byte_stream.h"
#include "net/tls_session.h"
#include "net/tls_settings.h"
#include "net/time_limits.h"
#include "platform/sockets.h"

namespace net {

class TcpConnection : public ByteStream {
public:
    TcpConnection();
    ~TcpConnection() override;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Connects to host:service (see resolve_addresses and connect_any); an earlier connection
    // is closed first. Results: 0; -11001 when the host and -11004 when the service cannot be
    // resolved (nothing is tried then); else as connect_any.
    int connect(std::string_view host, std::string_view service);
    // Tries each address in turn, each with a new socket (lingering 5 s on close, keep-alive,
    // no send delay) and the whole connect limit, until one connects; an earlier connection is
    // closed first. Results: 0; -11004 when the service cannot be resolved; else the failure
    // of the last attempt: -1 when no socket could be created, or the connect's negated error.
    int connect_any(const std::vector<platform::SocketAddress>& addresses,
                    std::string_view service);
    bool connected() const { return connected_; }
    // How long connect waits for the connection (a negative time: as long as the system does).
    void set_connect_limit(std::int64_t milliseconds) { connect_limit_ms_ = milliseconds; }

    // A moment (platform::milliseconds_since_start) after which no receive and no wait goes on:
    // they end with -10060 (waits: with 0) once it has passed. None at first.
    void set_deadline(std::int64_t at_ms) { deadline_ms_ = at_ms; }
    void clear_deadline() { deadline_ms_ = -1; }
    bool has_deadline() const { return deadline_ms_ >= 0; }
    bool deadline_passed() const;

    // How long a send may wait for the peer to take some of its bytes (a negative time: without
    // limit). A send cut there ends with -10060 and send_timed_out() says so.
    void set_send_limit(std::int64_t milliseconds) { send_limit_ms_ = milliseconds; }
    bool send_timed_out() const { return send_timed_out_; }

    int send_all(std::string_view bytes) override;
    int receive_some(char* buffer, std::size_t maximum) override;
    // Readable at once, without a system call, while received bytes wait in the buffer; an
    // error condition counts as readable. The wait ends at the deadline, if that comes first.
    int wait_readable(int seconds) override;
    void close() override;

    // The TLS handshake with `host` (the name the certificate must bear), within the connect
    // limit. Bytes the server sent before it are never taken as encrypted ones: their presence
    // fails the start. Results: 0; else a negated error (-10060 when the time ran out, -1 for
    // any other failure), with the reason in tls_problem().
    int start_tls(std::string_view host, const TlsSettings& settings);
    bool tls_active() const { return tls_ != nullptr; }
    // Why the last start_tls failed.
    const std::string& tls_problem() const { return tls_problem_; }
    // Protocol version, cipher and certificate subject of the session ("" without one).
    std::string tls_description() const;

    // Stores bytes up to and including the first line feed, at most `maximum` of them; bytes
    // after the line end stay for the next receive.
    // Results: bytes stored; 0 when the peer closed first (bytes of a line cut short by the
    // close are stored all the same); or a negated error.
    int receive_line(char* buffer, std::size_t maximum);
    // The same, appending to `line`.
    int receive_line(std::string& line, std::size_t maximum);

    // The addresses of a host: an IPv6 address, bracketed or not ("::1", "[::1]"); a dotted
    // IPv4 address for a name starting with a digit (only that); else every address the
    // system's resolver gives for the name, both families. Results: false when there is none.
    static bool resolve_addresses(std::string_view name,
                                  std::vector<platform::SocketAddress>& addresses);
    // Port in network byte order, or -1. A name starting with a digit is a port number (its
    // leading digits, taken to 16 bits).
    static std::int32_t resolve_service(std::string_view name);
    // The local computer's name, or "localhost".
    static std::string local_host_name();
    // Connections alive; the socket library is started with the first, cleaned up after the last.
    static int live_count();

    // Size of the receive buffer.
    static constexpr std::size_t kReceiveBufferSize = 64 * 1024;

private:
    // One attempt of connect_any. Results: 0, or -1 / the connect's negated error.
    int connect_one(const platform::SocketAddress& address, std::uint16_t port);
    // The TLS forms of receive_into, send_all and wait_readable.
    int tls_receive(char* out, std::size_t maximum);
    int tls_send_all(std::string_view bytes);
    int tls_wait_readable(int seconds);
    // Waits for what a TLS step needs, up to `milliseconds` (negative: without limit) and never
    // past the deadline. Results: false when the time ran out or the wait failed.
    bool tls_wait(const TlsStep& step, std::int64_t milliseconds) const;
    // A step of the handshake that must end by `until` (a moment, or negative for none).
    int tls_handshake(std::int64_t until);

    // Refills the empty buffer with one receive. Results: bytes now buffered, 0 closed, or a
    // negated error.
    int refill();
    // select_one for reading (and for an error condition with `except`), for at most `seconds`
    // (negative: without limit) and never past the deadline.
    int select_readable(int seconds, bool except) const;
    // The same with a time in milliseconds (negative: without limit), readable or writable.
    int select_ms(std::int64_t milliseconds, bool write, bool except) const;
    std::size_t buffered() const { return end_ - begin_; }
    // Copies up to `maximum` buffered bytes, stopping after a line feed.
    std::size_t take_run(char* out, std::size_t maximum);
    // The loop of both receive_line forms: `take(room)` takes a run of buffered bytes (at most
    // `room` of them) and says whether it ended the line; the buffer is refilled when it runs
    // dry. Results: 1 when the line (or `maximum` bytes) was taken, 0 when the peer closed
    // first, or a negated error.
    template <class Take>
    int collect_line(std::size_t maximum, Take take) {
        std::size_t taken = 0;
        while (taken < maximum) {
            if (buffered() == 0) {
                const int got = refill();
                if (got <= 0) return got;
            }
            const std::size_t before = buffered();
            if (take(maximum - taken)) return 1;
            taken += before - buffered();
        }
        return 1;
    }

    // Receives up to `maximum` bytes straight into `out`, within the deadline when there is one.
    // Results: bytes received, 0 when the peer has closed, or a negated error.
    int receive_into(char* out, std::size_t maximum);
    // Waits until the peer has taken enough for a send to go on, up to the send limit.
    // Results: false when the limit passed first.
    bool await_room() const;

    std::intptr_t handle_ = -1;
    bool connected_ = false;
    std::unique_ptr<char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::int64_t connect_limit_ms_ = kConnectLimitMs;
    std::int64_t deadline_ms_ = -1;
    std::int64_t send_limit_ms_ = kSendLimitMs;
    bool send_timed_out_ = false;
    std::unique_ptr<TlsSession> tls_;
    // The end the session met while a wait looked for bytes: 0 closed or a negated error,
    // handed to the next receive (1: none).
    int tls_end_ = 1;
    std::string tls_problem_;
};

}  // namespace net
