/*
 * Carries out the socket calls with POSIX descriptors, which travel through the Socket type as
 * plain integers. wait_for blocks on one connection and can be broken off through the watch end of
 * a wake pair. Whether a connection ends with a FIN or a reset is kept in the kernel's linger
 * option of the socket, not in a variable here, so reset_on_close must come before shut_down to
 * have its effect.
 */
#include "test_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support::sockets {

Socket listen_at(const std::string& host, int& port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("scripted server: socket");
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address {};
    socklen_t size = 0;
    void* raw = nullptr;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(static_cast<std::uint16_t>(port));
        raw = &in6->sin6_addr;
        size = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(static_cast<std::uint16_t>(port));
        raw = &in4->sin_addr;
        size = sizeof *in4;
    }
    if (::inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), raw) != 1) {
        ::close(fd);
        throw std::runtime_error("scripted server: address " + host);
    }
    // getsockname overwrites `address` with what was really bound, so a request for port 0 comes
    // back as the number the system chose. `port` is changed only once all three calls succeed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("scripted server: bind/listen " + host);
    }
    port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return fd;
}

Socket accept_one(Socket listener) {
    return ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

void close(Socket socket) {
    if (socket >= 0) ::close(static_cast<int>(socket));
}

void shut_down(Socket socket) {
    // A shutdown would send a FIN ahead of the reset, so a socket marked by reset_on_close is left
    // alone here and its close sends the RST.
    if (!resets_on_close(socket)) ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void reset_on_close(Socket socket) {
    // Closing with a zero linger time sends a reset.
    const linger abort{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

bool resets_on_close(Socket socket) {
    linger current{};
    socklen_t size = sizeof current;
    // Only linger switched on with zero seconds counts as the mark. A failing getsockopt gives
    // false, and shut_down then takes the orderly way.
    return ::getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &current, &size) == 0 &&
           current.l_onoff != 0 && current.l_linger == 0;
}

void make_nonblocking(Socket socket) {
    const int fd = static_cast<int>(socket);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void prepare_tls(Socket socket, long long ms) {
    // The session writes with write(2): a client gone must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // Splits the milliseconds: 2500 becomes 2 seconds and 500000 microseconds. A limit of 0 would
    // mean waiting without end.
    timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

long send_some(Socket socket, const char* data, std::size_t length) {
    for (;;) {
        const ssize_t sent = ::send(static_cast<int>(socket), data, length, MSG_NOSIGNAL);
        // Fewer bytes than `length` may have been taken; the caller has to send the rest.
        if (sent >= 0 || errno != EINTR) return static_cast<long>(sent);
    }
}

long receive_some(Socket socket, char* out, std::size_t length) {
    for (;;) {
        const ssize_t got = ::recv(static_cast<int>(socket), out, length, 0);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

WakePair make_wake_pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("scripted server: socketpair");
    return WakePair{ends[0], ends[1]};
}

int wait_for(Socket socket, bool write, Socket stop, long long ms) {
    for (;;) {
        pollfd entries[2] = {{static_cast<int>(socket), static_cast<short>(write ? POLLOUT : POLLIN), 0},
                             {static_cast<int>(stop), POLLIN, 0}};
        const int result = ::poll(entries, stop == kNone ? 1 : 2, static_cast<int>(ms));
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return -1;
        // `stop` is looked at before `socket`, so it wins when both are ready. Any event counts,
        // also the hang-up seen when the wake end is closed.
        if (stop != kNone && entries[1].revents != 0) return -1;
        // An error or hang-up on `socket` also gives 1; the send or receive that follows then
        // reports it.
        return result == 0 ? 0 : 1;
    }
}

bool may_bind_standard_ports() { return ::geteuid() == 0; }

unsigned process_number() { return static_cast<unsigned>(::getpid()); }

}  // namespace testing_support::sockets
