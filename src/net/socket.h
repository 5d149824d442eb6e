// Socket: one stream socket with counted start-up and clean-up of the socket library, byte and
// line reception, whole-buffer sending and readiness waits.
// Results: a count or handle of 0 or more, 0 when the peer has closed, or a negated
// Windows Sockets error code (10004 interrupted, 10035 would block, 10060 timed out,
// 10061 refused, ...).
#pragma once

#include <cstdint>

class Socket {
public:
    Socket(std::int32_t mode, char terminator);
    virtual ~Socket();                                           // slot 0
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Shuts down both directions and closes an open socket. Results: always 1.
    virtual int close();                                         // slot 1
    // Copies waiting bytes without removing them. Results: count, 0, or negated error.
    virtual int peek(char* buffer, int length);                  // slot 2
    // One receive; interrupted calls are repeated, "would block" gives 0.
    // Results: count, 0 when the peer has closed, or negated error.
    virtual int receive(char* buffer, int length);               // slot 3
    // Sends every byte, waiting for writability between partial sends.
    // Results: the whole length, or negated error.
    virtual int send_all(const char* data, int length);          // slot 4
    // Stores bytes up to and including `terminator`, at most `maximum` of them (runs of bytes
    // already received are copied at once); bytes beyond the line end stay for the next
    // receive. The caller terminates.
    // Results: bytes stored, 0 when the peer closed (even mid-line), or negated error.
    virtual int receive_line(char* buffer, int maximum);         // slot 5
    // Waits: negative seconds wait without limit. A wait that includes readability returns 1 at
    // once, without a system call, while received bytes are waiting to be taken.
    // Results: positive when ready, 0 when the time ran out or the socket is not connected,
    // -1 on failure.
    virtual int wait_readable_or_error(int seconds, int microseconds);  // slot 6
    virtual int wait_readable(int seconds, int microseconds);           // slot 7
    virtual int wait_writable(int seconds, int microseconds);           // slot 8
    virtual int wait_exception(int seconds, int microseconds);          // slot 9

    std::int32_t mode;       // bit 0: non-blocking after connect (every client passes 0)
    std::int32_t connected;  // 1 after a successful connect
    std::intptr_t handle;    // -1 when no socket is open
    std::int32_t port;       // service resolution of the last connect: network order, or -1
    char terminator;         // ends a line for receive_line (line feed everywhere)

    // Number of live Socket objects; the library starts with the first and cleans up after the last.
    static std::int32_t live_count();

protected:
    int wait(int seconds, int microseconds, int flags);
};
