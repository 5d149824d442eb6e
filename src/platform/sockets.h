// Stream sockets of the platform layer: thin wrappers around the system calls, shaped like the
// classic Windows Sockets 1.1 calls. Nothing here buffers or remembers anything per socket.
//
// Every call that can fail returns kSocketError (or kInvalidSocket) and leaves the reason in
// last_error() as a Windows Sockets number: 10000 plus the classic BSD error number
// (10004 interrupted, 10035 would block, 10054 reset, 10058 shut down / broken pipe,
// 10060 timed out, 10061 refused, ...) or 11001..11004 for name lookups. The POSIX
// implementation is in posix/sockets.cpp, where sending never raises a broken-pipe signal; the
// Windows one, in win32/sockets.cpp, passes the system's own numbers through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;
constexpr int kSocketError = -1;

// Error numbers reported by last_error() (Windows Sockets values).
constexpr int kErrInterrupted = 10004;      // WSAEINTR
constexpr int kErrBadHandle = 10009;        // WSAEBADF
constexpr int kErrInvalid = 10022;          // WSAEINVAL
constexpr int kErrWouldBlock = 10035;       // WSAEWOULDBLOCK
constexpr int kErrNotSocket = 10038;        // WSAENOTSOCK
constexpr int kErrNetDown = 10050;          // WSAENETDOWN (also any error without a better match)
constexpr int kErrConnReset = 10054;        // WSAECONNRESET
constexpr int kErrNotConnected = 10057;     // WSAENOTCONN
constexpr int kErrShutdown = 10058;         // WSAESHUTDOWN (a send to a closed peer)
constexpr int kErrTimedOut = 10060;         // WSAETIMEDOUT
constexpr int kErrConnRefused = 10061;      // WSAECONNREFUSED
constexpr int kErrHostNotFound = 11001;     // WSAHOST_NOT_FOUND
constexpr int kErrTryAgain = 11002;         // WSATRY_AGAIN
constexpr int kErrNoRecovery = 11003;       // WSANO_RECOVERY
constexpr int kErrNoData = 11004;           // WSANO_DATA

// Counted start-up and clean-up of the socket library. `version` is the requested version
// word (0x0101). Results: 0 (on Windows, the start-up's error number when it fails). Nothing
// else in this layer depends on them on POSIX systems; on Windows every other call needs one.
int startup(std::uint16_t version);
int cleanup();
// Start-ups not yet matched by a clean-up.
int startup_count();

// An address to connect to, IPv4 or IPv6: the system's socket address kept whole (its port
// is set by connect_to).
struct SocketAddress {
    static constexpr std::size_t kCapacity = 28;  // the size of an IPv6 socket address
    unsigned char bytes[kCapacity] = {};
    std::uint32_t length = 0;
    bool ipv6 = false;
};

// Opens a stream socket of the family of `address`. Results: the handle, or kInvalidSocket.
SocketHandle open_stream_socket(const SocketAddress& address);

// Socket options. Results: 0, or kSocketError.
int set_linger(SocketHandle handle, bool on, int seconds);   // SO_LINGER
int set_keepalive(SocketHandle handle, bool on);             // SO_KEEPALIVE
int set_nodelay(SocketHandle handle, bool on);               // TCP_NODELAY

// Connects to `address` at `port` (network byte order), waiting at most `milliseconds` for
// the connection (a negative time waits as long as the system does); the socket stays
// blocking. Results: 0, or kSocketError (kErrTimedOut when the time ran out).
int connect_to(SocketHandle handle, const SocketAddress& address, std::uint16_t port,
               std::int64_t milliseconds);

// Sends what the system takes at once of up to `length` bytes, never waiting for room.
// Results: bytes sent (1 or more), or kSocketError (kErrWouldBlock when there is no room now).
int send_now(SocketHandle handle, const char* data, std::size_t length);

// Receives up to `length` bytes. Results: bytes received, 0 when the peer has closed, or
// kSocketError.
int recv(SocketHandle handle, char* buffer, std::size_t length);

// Receives what is there already, up to `length` bytes, never waiting. Results: bytes received
// (1 or more), 0 when the peer has closed, or kSocketError (kErrWouldBlock when nothing is
// there yet).
int recv_now(SocketHandle handle, char* buffer, std::size_t length);

// Waits until the socket is readable (`read`), writable (`write`) or has an exceptional
// condition (`except`); a negative `seconds` waits without limit.
// Results: the number of requested conditions that hold (1 or more), 0 when the time ran out,
// or kSocketError.
int select_one(SocketHandle handle, bool read, bool write, bool except, int seconds,
               int microseconds);

// how: 0 receiving, 1 sending, 2 both. Results: 0, or kSocketError.
int shutdown(SocketHandle handle, int how);
// Closes the socket. Results: 0, or kSocketError.
int close_socket(SocketHandle handle);

// Dotted IPv4 address ("a.b.c.d" and the shorter classic forms) to network byte order.
// Results: the address, or 0xFFFFFFFF when `text` is not one.
std::uint32_t inet_addr(const char* text);

// The socket address of an IPv4 address in network byte order.
SocketAddress ipv4_address(std::uint32_t address);

// An IPv6 address written as text ("::1", "2001:db8::25"; no brackets, no zone).
// Results: 1 and `address` set, or 0.
int ipv6_address(const char* text, SocketAddress& address);

// Every address of a host name, IPv6 and IPv4, in the order the system's resolver prefers
// them. Results: 1 and `addresses` filled, or 0 (reason in last_error(): 11001..11004).
int host_addresses(const char* name, std::vector<SocketAddress>& addresses);

// An address as text ("127.0.0.1", "::1").
std::string address_text(const SocketAddress& address);

// Port of a named service for `protocol` ("tcp"), in network byte order, from the system's
// services table. Results: 1 and `port` set, or 0 (reason in last_error(): 11004).
int service_by_name(const char* name, const char* protocol, std::uint16_t& port);

// Writes the local computer's name, NUL-terminated, into `buffer` of `size` bytes.
// Results: 0, or kSocketError.
int host_name(char* buffer, std::size_t size);

// Windows Sockets number of the last failure of this layer on the calling thread.
int last_error();

// The Windows Sockets number of a POSIX errno value (exposed for the tests).
int error_from_errno(int posix_errno);

}  // namespace platform
