#include "platform/sockets.h"

#include "platform/os_calls.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

// Windows Sockets reports its own numbers (WSAGetLastError), the very ones this layer speaks,
// so failures pass through unchanged. Differences from the POSIX implementation:
// - startup and cleanup call WSAStartup and WSACleanup; every other call needs a start-up
//   before it (the connection makes one before its first socket).
// - there is no "do not wait" flag per call: send_now and recv_now switch the socket to
//   non-blocking mode for the one call and back.
// - waiting is done with select; a connect that failed shows as an exceptional condition.

namespace platform {

namespace {

thread_local int g_last_error = 0;
int g_startups = 0;

int fail(int error) {
    g_last_error = error;
    return kSocketError;
}

int fail_wsa() { return fail(::WSAGetLastError()); }

SOCKET socket_of(SocketHandle handle) { return static_cast<SOCKET>(handle); }

bool valid(SocketHandle handle) { return handle != kInvalidSocket && handle >= 0; }

int call_length(std::size_t length) {
    return length > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(length);
}

int set_blocking(SOCKET s, bool blocking) {
    u_long mode = blocking ? 0 : 1;
    return ::ioctlsocket(s, FIONBIO, &mode) == 0 ? 0 : kSocketError;
}

// A time for select: `us` microseconds, none for a negative count (no limit).
timeval* to_timeval(long long us, timeval& value) {
    if (us < 0) return nullptr;
    value.tv_sec = static_cast<long>(std::min(us / 1000000LL, static_cast<long long>(LONG_MAX)));
    value.tv_usec = static_cast<long>(us % 1000000LL);
    return &value;
}

}  // namespace

int error_from_errno(int posix_errno) {
    // The C runtime's errno values, matched by name to the classic BSD numbers.
    struct Pair {
        int posix;
        int bsd;
    };
    static const Pair kTable[] = {
        {EINTR, 4},          {EBADF, 9},           {ENOMEM, 55},        {EACCES, 13},
        {EFAULT, 14},        {EINVAL, 22},         {ENFILE, 24},        {EMFILE, 24},
        {EAGAIN, 35},        {EWOULDBLOCK, 35},    {EINPROGRESS, 36},   {EALREADY, 37},
        {ENOTSOCK, 38},      {EDESTADDRREQ, 39},   {EMSGSIZE, 40},      {EPROTOTYPE, 41},
        {ENOPROTOOPT, 42},   {EPROTONOSUPPORT, 43}, {EOPNOTSUPP, 45},   {EAFNOSUPPORT, 47},
        {EADDRINUSE, 48},    {EADDRNOTAVAIL, 49},  {ENETDOWN, 50},      {ENETUNREACH, 51},
        {ENETRESET, 52},     {ECONNABORTED, 53},   {ECONNRESET, 54},    {ENOBUFS, 55},
        {EISCONN, 56},       {ENOTCONN, 57},       {EPIPE, 58},         {ETIMEDOUT, 60},
        {ECONNREFUSED, 61},  {ELOOP, 62},          {ENAMETOOLONG, 63},  {EHOSTUNREACH, 65},
        {ENOTEMPTY, 66},
    };
    for (const Pair& pair : kTable) {
        if (pair.posix == posix_errno) return 10000 + pair.bsd;
    }
    return kErrNetDown;
}

int startup(std::uint16_t version) {
    WSADATA data {};
    // Version 2.2 is asked for whatever the caller names: it is what the address calls need,
    // and every 1.1 call behaves the same under it.
    static_cast<void>(version);
    const int status = ::WSAStartup(MAKEWORD(2, 2), &data);
    if (status != 0) {
        g_last_error = status;
        return status;
    }
    ++g_startups;
    return 0;
}

int cleanup() {
    if (g_startups == 0) return 0;
    --g_startups;
    ::WSACleanup();
    return 0;
}

int startup_count() { return g_startups; }

static_assert(sizeof(sockaddr_in6) <= SocketAddress::kCapacity);
static_assert(sizeof(sockaddr_in) <= SocketAddress::kCapacity);
static_assert(sizeof(SOCKET) == sizeof(SocketHandle));

SocketHandle open_stream_socket(const SocketAddress& address) {
    // Not inherited by programs this one starts.
    const SOCKET s = ::WSASocketW(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP,
                                  nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        fail_wsa();
        return kInvalidSocket;
    }
    return static_cast<SocketHandle>(s);
}

static int set_option(SocketHandle handle, int level, int name, const void* value, int size) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (::setsockopt(socket_of(handle), level, name, static_cast<const char*>(value), size) != 0)
        return fail_wsa();
    return 0;
}

int set_linger(SocketHandle handle, bool on, int seconds) {
    linger value {};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = static_cast<u_short>(std::clamp(seconds, 0, 65535));
    return set_option(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int set_keepalive(SocketHandle handle, bool on) {
    BOOL value = on ? TRUE : FALSE;
    return set_option(handle, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

int set_nodelay(SocketHandle handle, bool on) {
    BOOL value = on ? TRUE : FALSE;
    return set_option(handle, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

// Waits for the outcome of a connect in progress on `s`, at most `milliseconds` (negative:
// without limit). Results: 0 connected, or kSocketError.
static int await_connect(SOCKET s, std::int64_t milliseconds) {
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval limit {};
    const int result = ::select(0, nullptr, &writable, &failed,
                                to_timeval(milliseconds < 0 ? -1 : milliseconds * 1000, limit));
    if (result == 0) return fail(kErrTimedOut);
    if (result < 0) return fail_wsa();
    if (!FD_ISSET(s, &failed)) return 0;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return fail_wsa();
    return fail(error != 0 ? error : kErrConnRefused);
}

int connect_to(SocketHandle handle, const SocketAddress& address, std::uint16_t port,
               std::int64_t milliseconds) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (address.length == 0 || address.length > SocketAddress::kCapacity)
        return fail(kErrInvalid);
    sockaddr_storage peer {};
    std::memcpy(&peer, address.bytes, address.length);
    if (address.ipv6) {
        reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port = port;
    } else {
        reinterpret_cast<sockaddr_in*>(&peer)->sin_port = port;
    }
    const SOCKET s = socket_of(handle);
    if (set_blocking(s, false) != 0) return fail_wsa();
    int result = 0;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), static_cast<int>(address.length)) !=
        0) {
        result = ::WSAGetLastError() == WSAEWOULDBLOCK ? await_connect(s, milliseconds) : fail_wsa();
    }
    const int error = g_last_error;
    if (set_blocking(s, true) != 0 && result == 0) return fail_wsa();
    g_last_error = error;
    return result;
}

int send_now(SocketHandle handle, const char* data, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (data == nullptr && length > 0) return fail(kErrInvalid);
    const SOCKET s = socket_of(handle);
    if (set_blocking(s, false) != 0) return fail_wsa();
    const int sent = ::send(s, data, call_length(length), 0);
    const int error = sent < 0 ? ::WSAGetLastError() : 0;
    set_blocking(s, true);
    if (sent < 0) return fail(error);
    return sent;
}

int recv(SocketHandle handle, char* out, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (out == nullptr && length > 0) return fail(kErrInvalid);
    if (length == 0) return 0;
    const int got = ::recv(socket_of(handle), out, call_length(length), 0);
    if (got < 0) return fail_wsa();
    return got;
}

int recv_now(SocketHandle handle, char* out, std::size_t length) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (out == nullptr && length > 0) return fail(kErrInvalid);
    if (length == 0) return 0;
    const SOCKET s = socket_of(handle);
    if (set_blocking(s, false) != 0) return fail_wsa();
    const int got = ::recv(s, out, call_length(length), 0);
    const int error = got < 0 ? ::WSAGetLastError() : 0;
    set_blocking(s, true);
    if (got < 0) return fail(error);
    return got;
}

int select_one(SocketHandle handle, bool read, bool write, bool except, int seconds,
               int microseconds) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (seconds >= 0 && microseconds < 0) return fail(kErrInvalid);
    if (!read && !write && !except) return 0;
    const SOCKET s = socket_of(handle);
    fd_set sets[3];
    for (fd_set& set : sets) {
        FD_ZERO(&set);
        FD_SET(s, &set);
    }
    timeval limit {};
    const long long us =
        seconds >= 0 ? static_cast<long long>(seconds) * 1000000LL + microseconds : -1;
    const int result = ::select(0, read ? &sets[0] : nullptr, write ? &sets[1] : nullptr,
                                except ? &sets[2] : nullptr, to_timeval(us, limit));
    if (result < 0) return fail_wsa();
    int ready = 0;
    if (read && FD_ISSET(s, &sets[0])) ++ready;
    if (write && FD_ISSET(s, &sets[1])) ++ready;
    if (except && FD_ISSET(s, &sets[2])) ++ready;
    return ready;
}

int shutdown(SocketHandle handle, int how) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (how < 0 || how > 2) return fail(kErrInvalid);
    // SD_RECEIVE, SD_SEND and SD_BOTH are 0, 1 and 2.
    if (::shutdown(socket_of(handle), how) != 0) return fail_wsa();
    return 0;
}

int close_socket(SocketHandle handle) {
    if (!valid(handle)) return fail(kErrNotSocket);
    if (::closesocket(socket_of(handle)) != 0) return fail_wsa();
    return 0;
}

// The status of a failed getaddrinfo is already a Windows Sockets number (WSAHOST_NOT_FOUND,
// WSATRY_AGAIN, ...).
int os::lookup_error(int status) { return status >= 10000 ? status : kErrNoRecovery; }

void os::set_socket_error(int error) { g_last_error = error; }

int service_by_name(const char* name, const char* protocol, std::uint16_t& port) {
    if (name == nullptr || *name == '\0') {
        g_last_error = kErrNoData;
        return 0;
    }
    // The entry lives in storage of the calling thread until its next lookup.
    const servent* entry = ::getservbyname(name, protocol);
    if (entry == nullptr) {
        g_last_error = kErrNoData;
        return 0;
    }
    port = static_cast<std::uint16_t>(entry->s_port);  // already in network byte order
    return 1;
}

int host_name(char* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return fail(kErrInvalid);
    if (::gethostname(buffer, call_length(size - 1)) != 0) {
        buffer[0] = '\0';
        return fail_wsa();
    }
    buffer[size - 1] = '\0';
    return 0;
}

int last_error() { return g_last_error; }

}  // namespace platform
