// TlsSession: the encryption of one connection, over the connection's own socket. It never
// waits: every call does what it can now and says what it would wait for (the socket to become
// readable or writable); the connection does the waiting, within its time limits.
//
// Reasons (problem()) are short texts for the line "Could not start TLS with HOST: ...".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/tls_settings.h"

namespace net {

// What a call did: `count` bytes (0 with `closed` when the peer ended the session), or the
// condition to wait for, or a failure (`error`: a negated Windows Sockets number, or -1).
struct TlsStep {
    enum class Wait { none, readable, writable };
    int count = 0;
    Wait wait = Wait::none;
    bool closed = false;
    int error = 0;

    bool failed() const { return error != 0; }
};

class TlsSession {
public:
    // A client session to `host` over `socket`: SNI (for a name), the host name check and the
    // chain check unless settings.verify is off, TLS 1.2 at least. Results: null when it cannot
    // be set up (the CA file cannot be read, ...), with the reason in `problem`.
    static std::unique_ptr<TlsSession> create(std::intptr_t socket, std::string_view host,
                                              const TlsSettings& settings, std::string& problem);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // One step of the handshake: count 1 when it is complete, else a wait or a failure (the
    // reason in problem()).
    TlsStep handshake();
    // Decrypted bytes, at most `maximum`: those of every record already received, waiting
    // only when there are none.
    TlsStep read(char* out, std::size_t maximum);
    // Encrypts some of `bytes` (up to about 256 KB) and sends the records together; the count
    // is the bytes taken, whose records may still wait to be sent (has_unsent; they go first
    // at the next write, or with flush). A call after a wait must repeat the bytes it was
    // given.
    TlsStep write(std::string_view bytes);
    // Sends records that an earlier write kept: count 0 with no wait when none are left.
    TlsStep flush();
    bool has_unsent() const;
    // Decrypted or received bytes held inside the session: a read would not need the socket.
    bool has_pending() const;
    // Sends the close notice, if the socket takes it at once.
    void shut_down();

    // "TLSv1.3, cipher NAME, certificate CN=..." of a finished handshake.
    std::string description() const;
    // Why the handshake or the set-up failed.
    const std::string& problem() const { return problem_; }

private:
    TlsSession() = default;
    TlsStep step_of(int result);
    std::string handshake_problem() const;

    struct Handles;
    std::unique_ptr<Handles> handles_;
    std::string host_;
    std::string problem_;
};

}  // namespace net
