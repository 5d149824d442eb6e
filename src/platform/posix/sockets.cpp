/*
 * Offers BSD-style socket calls over POSIX descriptors, with failures reported in Windows Sockets
 * numbers. A call on a handle checks its range, narrows it to a descriptor and runs the system
 * call; on failure errno goes through error_from_errno into a per-thread last error, and the
 * caller gets kSocketError. Success does not clear that error, so last_error tells something only
 * right after a failure. The waits in connect_to and select_one run on poll and measure their
 * limits against a steady clock, so interruptions do not restart them.
 */
#include "platform/sockets.h"

#include "platform/os_calls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace platform {

namespace {

thread_local int g_last_error = 0;
int g_startups = 0;

int fail(int error) {
    g_last_error = error;
    return kSocketError;
}

// Must come straight after the failed call, before another one can overwrite errno.
int fail_errno() { return fail(error_from_errno(errno)); }

int fd_of(SocketHandle handle) { return static_cast<int>(handle); }

// The upper bound guarantees that the cast in fd_of does not change the number.
bool valid(SocketHandle handle) { return handle >= 0 && handle <= INT_MAX; }

// A length as one call takes it.
std::size_t call_length(std::size_t length) {
    // The send and receive functions return int, so a request is cut to INT_MAX and the byte count
    // fits the result.
    return length > static_cast<std::size_t>(INT_MAX) ? static_cast<std::size_t>(INT_MAX) : length;
}

int poll_timeout_ms(long long remaining_us) {
    if (remaining_us < 0) return -1;
    // Rounds up, so 1500 us becomes 2 ms and 1 us becomes 1 ms. Rounding down would turn the last
    // fraction of a wait into a timeout of 0 and end it early. Negative input stays -1, which poll
    // takes as no limit.
    long long ms = (remaining_us + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

int error_from_errno(int posix_errno) {
    // Classic BSD numbers; the system's own values differ, so they are matched by name.
    struct Pair {
        int posix;
        int bsd;
    };
    // EAGAIN and EWOULDBLOCK can be the same number, which a table allows but a switch would
    // reject as a duplicate case. The first match wins: EINPROGRESS gives 10000 + 36 = 10036. A
    // number not listed becomes kErrNetDown.
    static const Pair kTable[] = {
        {EINTR, 4},          {EBADF, 9},           {ENOMEM, 55},        {EACCES, 13},
        {EFAULT, 14},        {EINVAL, 22},         {ENFILE, 24},        {EMFILE, 24},
        {EAGAIN, 35},        {EWOULDBLOCK, 35},    {EINPROGRESS, 36},   {EALREADY, 37},
        {ENOTSOCK, 38},      {EDESTADDRREQ, 39},   {EMSGSIZE, 40},      {EPROTOTYPE, 41},
        {ENOPROTOOPT, 42},   {EPROTONOSUPPORT, 43}, {ESOCKTNOSUPPORT, 44}, {EOPNOTSUPP, 45},
        {EPFNOSUPPORT, 46},  {EAFNOSUPPORT, 47},   {EADDRINUSE, 48},    {EADDRNOTAVAIL, 49},
        {ENETDOWN, 50},      {ENETUNREACH, 51},    {ENETRESET, 52},     {ECONNABORTED, 53},
        {ECONNRESET, 54},    {ENOBUFS, 55},        {EISCONN, 56},       {ENOTCONN, 57},
        {ESHUTDOWN, 58},     {EPIPE, 58},          {ETOOMANYREFS, 59},  {ETIMEDOUT, 60},
        {ECONNREFUSED, 61},  {ELOOP, 62},          {ENAMETOOLONG, 63},  {EHOSTDOWN, 64},
        {EHOSTUNREACH, 65},  {ENOTEMPTY, 66},      {EUSERS, 68},        {EDQUOT, 69},
        {ESTALE, 70},        {EREMOTE, 71},
    };
    for (const Pair& pair : kTable) {
        if (pair.posix == posix_errno) return 10000 + pair.bsd;
    }
    return kErrNetDown;
}

// POSIX sockets need no start-up, so calls are only counted for startup_count; cleanup stops at 0
// when called more often than startup.
int startup(std::uint16_t /*version*/) {
    ++g_startups;
    return 0;
}

int cleanup() {
    if (g_startups > 0) --g_startups;
    return 0;
}

int startup_count() { return g_startups; }

// Both address structures must fit the byte array of SocketAddress, from which connect_to copies
// them.
static_assert(sizeof(sockaddr_in6) <= SocketAddress::kCapacity);
static_assert(sizeof(sockaddr_in) <= SocketAddress::kCapacity);

// Failure gives kInvalidSocket, not kSocketError, with the reason left in last_error. SOCK_CLOEXEC
// closes the descriptor when the process runs another program.
SocketHandle open_stream_socket(const SocketAddress& address) {
    int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail_errno();
        return kInvalidSocket;
    }
    return fd;
}

static int set_option(SocketHandle handle, int level, int name, const void* value,
                      socklen_t size) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (::setsockopt(fd_of(handle), level, name, value, size) != 0) return fail_errno();
    return 0;
}

int set_linger(SocketHandle handle, bool on, int seconds) {
    struct linger value {};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return set_option(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int set_keepalive(SocketHandle handle, bool on) {
    int value = on ? 1 : 0;
    return set_option(handle, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

int set_nodelay(SocketHandle handle, bool on) {
    int value = on ? 1 : 0;
    // TCP_NODELAY sends small writes at once instead of holding them back to be joined.
    return set_option(handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Waits for the outcome of a connect in progress on `fd`, at most `milliseconds` (negative:
// without limit). Results: 0 connected, or kSocketError.
static int await_connect(int fd, std::int64_t milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd entry {fd, POLLOUT, 0};
    for (;;) {
        long long remaining_us = -1;
        if (milliseconds >= 0) {
            // The time left is computed anew from the fixed end in each round, so a wait cut off
            // by a signal goes on with the remainder.
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
            remaining_us = std::max(0LL, static_cast<long long>(left.count()));
        }
        const int result = ::poll(&entry, 1, poll_timeout_ms(remaining_us));
        if (result > 0) break;
        if (result == 0) return fail(kErrTimedOut);
        if (errno != EINTR) return fail_errno();
    }
    // poll also reports the socket as ready when the connect failed; SO_ERROR holds the actual
    // outcome, with 0 for connected.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return fail_errno();
    return error == 0 ? 0 : fail(error_from_errno(error));
}

// Runs the connect in non-blocking mode so that await_connect can limit it, then puts the socket's
// former flags back whether it worked or not. The port is stored as given, so it must already be
// in network byte order, as service_by_name returns it.
int connect_to(SocketHandle handle, const SocketAddress& address, std::uint16_t port,
               std::int64_t milliseconds) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (address.length == 0 || address.length > SocketAddress::kCapacity)
        return fail(kErrInvalid);
    // The port is filled into a copy, which leaves the caller's address unchanged and gives the
    // casts below properly aligned storage.
    sockaddr_storage peer {};
    std::memcpy(&peer, address.bytes, address.length);
    if (address.ipv6) {
        reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port = port;
    } else {
        reinterpret_cast<sockaddr_in*>(&peer)->sin_port = port;
    }
    const int fd = fd_of(handle);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail_errno();
    int result = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), address.length) != 0) {
        // An interrupted connect goes on in the background just like one in progress, so both are
        // waited for instead of calling connect again.
        result = errno == EINPROGRESS || errno == EINTR ? await_connect(fd, milliseconds)
                                                        : fail_errno();
    }
    const int error = g_last_error;
    if (::fcntl(fd, F_SETFL, flags) != 0 && result == 0) return fail_errno();
    g_last_error = error;
    return result;
}

// Never waits: a full send buffer fails with 10035 (EAGAIN), and the result can be less than
// length, leaving the rest to the caller. MSG_NOSIGNAL turns a closed connection into error 10058
// (EPIPE) instead of a SIGPIPE that could end the process.
int send_now(SocketHandle handle, const char* data, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (data == nullptr && length > 0) return fail(kErrInvalid);
    ssize_t sent = ::send(fd_of(handle), data, call_length(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) return fail_errno();
    return static_cast<int>(sent);
}

// Waits for data on a blocking socket. A result of 0 for a nonzero length means the peer has
// finished sending.
int recv(SocketHandle handle, char* out, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (out == nullptr && length > 0) return fail(kErrInvalid);
    if (length == 0) return 0;
    ssize_t got = ::recv(fd_of(handle), out, call_length(length), 0);
    if (got < 0) return fail_errno();
    return static_cast<int>(got);
}

int recv_now(SocketHandle handle, char* out, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (out == nullptr && length > 0) return fail(kErrInvalid);
    if (length == 0) return 0;
    // MSG_DONTWAIT affects this call only, so the socket's own mode stays as it is; with nothing
    // to read the call fails with 10035.
    ssize_t got = ::recv(fd_of(handle), out, call_length(length), MSG_DONTWAIT);
    if (got < 0) return fail_errno();
    return static_cast<int>(got);
}

// Does the work of select for one socket and returns how many of the requested conditions hold,
// from 0 to 3; 0 also stands for a timeout or for no condition requested. Negative seconds wait
// without limit.
int select_one(SocketHandle handle, bool read, bool write, bool except, int seconds,
               int microseconds) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (seconds >= 0 && microseconds < 0) return fail(kErrInvalid);
    short events = 0;
    if (read) events |= POLLIN;
    if (write) events |= POLLOUT;
    if (except) events |= POLLPRI;
    if (events == 0) return 0;

    using Clock = std::chrono::steady_clock;
    const long long limit_us =
        seconds >= 0 ? static_cast<long long>(seconds) * 1000000LL + microseconds : -1;
    const Clock::time_point start = Clock::now();
    pollfd entry {fd_of(handle), events, 0};
    for (;;) {
        long long remaining = limit_us;
        // Limits of 0 (look once) and -1 (no limit) pass through unchanged. A limit of 2500000 us
        // interrupted after 1 s goes on with 1500000 us.
        if (limit_us > 0) {
            auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
            remaining = std::max(0LL, limit_us - static_cast<long long>(spent.count()));
        }
        int result = ::poll(&entry, 1, poll_timeout_ms(remaining));
        if (result >= 0) break;
        if (errno != EINTR) return fail_errno();
    }
    if (entry.revents & POLLNVAL) return fail(kErrNotSocket);
    // A hang-up or error counts as readable and writable, because the next call on the socket then
    // returns at once and shows the cause.
    const short broken = POLLHUP | POLLERR;
    int ready = 0;
    if (read && (entry.revents & (POLLIN | broken))) ++ready;
    if (write && (entry.revents & (POLLOUT | broken))) ++ready;
    if (except && (entry.revents & POLLPRI)) ++ready;
    return ready;
}

int shutdown(SocketHandle handle, int how) {
    if (!valid(handle)) return fail(kErrNotSocket);
    // 0 ends receiving, 1 sending and 2 both; other values also map to SHUT_RDWR here but are
    // refused before the call.
    int posix_how = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
    if (how < 0 || how > 2) return fail(kErrInvalid);
    if (::shutdown(fd_of(handle), posix_how) != 0) return fail_errno();
    return 0;
}

int close_socket(SocketHandle handle) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (::close(fd_of(handle)) != 0) return fail_errno();
    return 0;
}

// The Windows Sockets number of a failed getaddrinfo.
int os::lookup_error(int status) {
    switch (status) {
        case EAI_NONAME: return kErrHostNotFound;
        case EAI_AGAIN: return kErrTryAgain;
#ifdef EAI_NODATA
        case EAI_NODATA: return kErrNoData;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY: return kErrNoData;
#endif
        // The cause is in errno here, so this must run before another call changes it.
        case EAI_SYSTEM: return error_from_errno(errno);
        default: return kErrNoRecovery;
    }
}

void os::set_socket_error(int error) { g_last_error = error; }

int service_by_name(const char* name, const char* protocol, std::uint16_t& port) {
    if (name == nullptr || *name == '\0') {
        g_last_error = kErrNoData;
        return 0;
    }
    servent entry {};
    servent* result = nullptr;
    char work[1024];
    // A name that is not found can still return 0 with a null result, so both are tested.
    if (::getservbyname_r(name, protocol, &entry, work, sizeof work, &result) != 0 ||
        result == nullptr) {
        g_last_error = kErrNoData;
        return 0;
    }
    port = static_cast<std::uint16_t>(result->s_port);  // already in network byte order
    return 1;
}

int host_name(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return fail(kErrInvalid);
    // The last byte is held back for the terminator, since gethostname need not end a shortened
    // name with one.
    if (::gethostname(buffer, size - 1) != 0) {
        buffer[0] = '\0';
        return fail_errno();
    }
    buffer[size - 1] = '\0';
    return 0;
}

int last_error() { return g_last_error; }

}  // namespace platform
