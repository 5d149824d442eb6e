// The few socket calls of the scripted servers, for each system (test_sockets_posix.cpp,
// test_sockets_win32.cpp). Failures are -1 (or false), never an exception, except where noted.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support::sockets {

using Socket = std::intptr_t;
constexpr Socket kNone = -1;

// A listening socket at `host` (an IPv4 or IPv6 address) and `port` (0: the system chooses; the
// port chosen is stored). Throws std::runtime_error when it cannot be had.
Socket listen_at(const std::string& host, int& port);
Socket accept_one(Socket listener);
void close(Socket socket);
// Ends both directions in order (a FIN), unless the socket is set to close with a reset.
void shut_down(Socket socket);
// The next close sends a reset (RST) in place of the orderly close.
void reset_on_close(Socket socket);
bool resets_on_close(Socket socket);
void make_nonblocking(Socket socket);
// Readies `socket` for a TLS session that reads and writes it directly: a receive waits no
// longer than `ms` milliseconds, and a write to a client gone raises no signal.
void prepare_tls(Socket socket, long long ms);

// A send that never raises a signal; a receive. Results: the bytes moved, 0 at the peer's
// close (receive), -1 on failure. A call interrupted by a signal is repeated.
long send_some(Socket socket, const char* data, std::size_t length);
long receive_some(Socket socket, char* out, std::size_t length);

// Two connected sockets: writing one byte to `wake` makes `watch` readable.
struct WakePair {
    Socket watch = kNone;
    Socket wake = kNone;
};
// Throws std::runtime_error when it cannot be had.
WakePair make_wake_pair();

// Waits up to `ms` milliseconds (-1: no limit) for `socket` to be readable (or writable when
// `write`), and for `stop` (kNone: none) to be readable. Results: 1 `socket` ready, 0 the time
// ran out, -1 `stop` became readable or the wait failed.
int wait_for(Socket socket, bool write, Socket stop, long long ms);

// True when a server of the tests may bind the standard ports (25, 110) at loopback addresses.
bool may_bind_standard_ports();
// A number that differs between test programs running at the same time.
unsigned process_number();

}  // namespace testing_support::sockets
