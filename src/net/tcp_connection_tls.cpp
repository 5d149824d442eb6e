// The TLS side of TcpConnection: the handshake, and the encrypted forms of receiving, sending
// and waiting. Every wait is a wait on the socket for what the session asked for, with the same
// limits as the plain forms.
#include <algorithm>

#include "net/tcp_connection.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace net {

namespace {

std::int64_t now_ms() { return platform::milliseconds_since_start(); }

// Time left until `until` (negative: no limit, stays negative).
std::int64_t left_until(std::int64_t until) {
    return until < 0 ? -1 : std::max<std::int64_t>(0, until - now_ms());
}

}  // namespace

int TcpConnection::start_tls(std::string_view host, const TlsSettings& settings) {
    tls_problem_.clear();
    // Bytes that came in the clear after the server's go-ahead would otherwise be read as if
    // they had come through the encrypted session.
    if (buffered() > 0) {
        tls_problem_ = "the server sent data before the handshake";
        return -1;
    }
    tls_ = TlsSession::create(handle_, host, settings, tls_problem_);
    if (!tls_) return -1;
    tls_end_ = 1;
    const int result = tls_handshake(connect_limit_ms_ < 0 ? -1 : now_ms() + connect_limit_ms_);
    if (result != 0) tls_.reset();
    return result;
}

int TcpConnection::tls_handshake(std::int64_t until) {
    for (;;) {
        const TlsStep step = tls_->handshake();
        if (step.count > 0) return 0;
        if (step.failed()) {
            tls_problem_ = tls_->problem();
            return step.error;
        }
        if (!tls_wait(step, left_until(until))) {
            tls_problem_ = "no handshake within " + limit_text(connect_limit_ms_);
            return -platform::kErrTimedOut;
        }
    }
}

std::string TcpConnection::tls_description() const {
    return tls_ ? tls_->description() : std::string();
}

bool TcpConnection::tls_wait(const TlsStep& step, std::int64_t milliseconds) const {
    return select_ms(milliseconds, step.wait == TlsStep::Wait::writable, false) > 0;
}

int TcpConnection::tls_receive(char* out, std::size_t maximum) {
    if (tls_end_ != 1) return tls_end_;
    for (;;) {
        if (deadline_passed()) return -platform::kErrTimedOut;
        const TlsStep step = tls_->read(out, maximum);
        if (step.count > 0) return step.count;
        if (step.closed) return 0;
        if (step.failed()) return step.error;
        if (!tls_wait(step, -1)) return -platform::kErrTimedOut;
    }
}

int TcpConnection::tls_send_all(std::string_view bytes) {
    send_timed_out_ = false;
    std::size_t count = 0;
    // Taken bytes may have records still waiting to be sent: they all leave before the return.
    while (count < bytes.size() || tls_->has_unsent()) {
        const TlsStep step =
            count < bytes.size() ? tls_->write(bytes.substr(count)) : tls_->flush();
        if (step.count > 0) {
            count += static_cast<std::size_t>(step.count);
            continue;
        }
        if (step.failed()) return step.error;
        if (step.closed) return -platform::kErrShutdown;
        if (step.wait == TlsStep::Wait::none) continue;  // a flush that sent every kept record
        const bool room = step.wait == TlsStep::Wait::writable ? await_room()
                                                               : tls_wait(step, send_limit_ms_);
        if (!room) {
            send_timed_out_ = true;
            return -platform::kErrTimedOut;
        }
    }
    return static_cast<int>(count);
}

int TcpConnection::tls_wait_readable(int seconds) {
    if (tls_end_ != 1 || tls_->has_pending()) return 1;
    const std::int64_t until = seconds < 0 ? -1 : now_ms() + std::int64_t{seconds} * 1000;
    for (;;) {
        const int ready = select_ms(left_until(until), false, true);
        if (ready <= 0) return ready < 0 ? -1 : 0;
        // The socket may hold no more than the session's own records (a new session ticket):
        // only decrypted bytes, the close or a failure end the wait. The buffer is empty here.
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kReceiveBufferSize);
        const TlsStep step = tls_->read(buffer_.get(), kReceiveBufferSize);
        if (step.count > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(step.count);
            return 1;
        }
        if (step.closed || step.failed()) {
            tls_end_ = step.closed ? 0 : step.error;
            return 1;
        }
        if (step.wait == TlsStep::Wait::writable && !tls_wait(step, left_until(until))) return 0;
    }
}

}  // namespace net
