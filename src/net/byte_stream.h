// ByteStream: a connected, two-way stream of bytes, as the mail sessions and the message
// writer see a connection (a plain TCP connection today; an encrypted one fits the same shape).
//
// Results: counts of 0 or more, or negated Windows Sockets error codes (-10054 reset,
// -10058 shut down, -10060 timed out, ...).
#pragma once

#include <cstddef>
#include <string_view>

namespace net {

class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Sends every byte. Results: the number of bytes (all of them), or a negated error.
    virtual int send_all(std::string_view bytes) = 0;
    // Receives what is there, at most `maximum` bytes, waiting for the first one.
    // Results: bytes received, 0 when the peer has closed, or a negated error.
    virtual int receive_some(char* buffer, std::size_t maximum) = 0;
    // Waits until bytes (or the peer's close, or an error) can be received; a negative time
    // waits without limit. Results: 1 ready, 0 the time ran out or not connected, -1 failure.
    virtual int wait_readable(int seconds) = 0;
    // Ends the connection (both directions); a stream that is not open stays so.
    virtual void close() = 0;
};

}  // namespace net
