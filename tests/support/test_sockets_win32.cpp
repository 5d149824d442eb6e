/*
 * Carries out the same socket calls over Winsock, casting SOCKET handles to and from the signed
 * Socket type. INVALID_SOCKET has all bits set, so the cast turns it into kNone. Winsock is
 * started in listen_at alone, so the other calls rely on a listener having been made earlier in
 * the program; make_wake_pair meets this by opening its own. As the reset mark lives in the
 * socket's linger option, reset_on_close has to precede shut_down.
 */
#include "test_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdexcept>

namespace testing_support::sockets {

namespace {

// Winsock is started once for the test program and left running to its end.
void start_winsock() {
    // The static's initializer runs once even when several threads arrive together. A failed start
    // is remembered as false, so each later call throws without trying again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("scripted server: WSAStartup");
}

SOCKET raw(Socket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

Socket listen_at(const std::string& host, int& port) {
    start_winsock();
    const bool ipv6 = host.find(':') != std::string::npos;
    // The flag keeps child programs from inheriting the handle; an inherited copy would hold the
    // port after this program closed its own.
    const SOCKET s = ::WSASocketW(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                  WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) throw std::runtime_error("scripted server: socket");
    // Two servers never share a port: Windows lets a second bind take it otherwise.
    BOOL on = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_storage address {};
    int size = 0;
    void* address_bytes = nullptr;
    if (ipv6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = ::htons(static_cast<u_short>(port));
        address_bytes = &in6->sin6_addr;
        size = sizeof *in6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = ::htons(static_cast<u_short>(port));
        address_bytes = &in4->sin_addr;
        size = sizeof *in4;
    }
    // Only numeric addresses pass: "localhost" is refused here, not resolved.
    if (::inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), address_bytes) != 1) {
        ::closesocket(s);
        throw std::runtime_error("scripted server: address " + host);
    }
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(s, 8) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::closesocket(s);
        throw std::runtime_error("scripted server: bind/listen " + host);
    }
    // Holds the port really bound, which differs from the one asked for when that was 0.
    port = ::ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return static_cast<Socket>(s);
}

Socket accept_one(Socket listener) {
    const SOCKET s = ::accept(raw(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return kNone;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // An accepted socket inherits the listener's mode; the scripts read it waiting.
    u_long blocking = 0;
    ::ioctlsocket(s, FIONBIO, &blocking);
    return static_cast<Socket>(s);
}

void close(Socket socket) {
    // Compares with kNone alone, so closing a socket that was never opened does nothing.
    if (socket != kNone) ::closesocket(raw(socket));
}

void shut_down(Socket socket) {
    // A FIN sent here would come before the reset, so a marked socket waits for its close.
    if (!resets_on_close(socket)) ::shutdown(raw(socket), SD_BOTH);
}

void reset_on_close(Socket socket) {
    // Closing with a zero linger time sends a reset.
    const linger abort{1, 0};
    ::setsockopt(raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                 sizeof abort);
}

bool resets_on_close(Socket socket) {
    linger current{};
    int size = sizeof current;
    return ::getsockopt(raw(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&current),
                        &size) == 0 &&
           current.l_onoff != 0 && current.l_linger == 0;
}

void make_nonblocking(Socket socket) {
    u_long on = 1;
    ::ioctlsocket(raw(socket), FIONBIO, &on);
}

void prepare_tls(Socket socket, long long ms) {
    // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval; 0 would mean no
    // limit.
    const DWORD limit = static_cast<DWORD>(ms);
    ::setsockopt(raw(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof limit);
}

long send_some(Socket socket, const char* data, std::size_t length) {
    // Winsock's length is an int, so a larger request is cut to 1 GiB: for 3 GiB at most
    // 1073741824 bytes go out. The result tells the caller how far it got.
    const int chunk = static_cast<int>(length < (1u << 30) ? length : (1u << 30));
    return ::send(raw(socket), data, chunk, 0);
}

long receive_some(Socket socket, char* out, std::size_t length) {
    const int chunk = static_cast<int>(length < (1u << 30) ? length : (1u << 30));
    // SOCKET_ERROR is -1, so the result can be returned unchanged.
    return ::recv(raw(socket), out, chunk, 0);
}

// Windows has no socket pair: a loopback connection to a listener of its own.
WakePair make_wake_pair() {
    // Port 0 lets the system pick a free port, which listen_at stores here for the connect below.
    int port = 0;
    const Socket listener = listen_at("127.0.0.1", port);
    const SOCKET wake = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                     WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    // The connect completes through the listener's backlog before anything accepts it, so one
    // thread can connect first and accept afterwards.
    const bool connected =
        wake != INVALID_SOCKET &&
        ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const Socket watch = connected ? accept_one(listener) : kNone;
    // The accepted connection lives on without its listener. On failure only `wake` is then left
    // to release before the throw.
    close(listener);
    if (watch == kNone) {
        if (wake != INVALID_SOCKET) ::closesocket(wake);
        throw std::runtime_error("scripted server: wake pair");
    }
    return WakePair{watch, static_cast<Socket>(wake)};
}

int wait_for(Socket socket, bool write, Socket stop, long long ms) {
    WSAPOLLFD entries[2] = {{raw(socket), static_cast<SHORT>(write ? POLLOUT : POLLIN), 0},
                            {stop == kNone ? INVALID_SOCKET : raw(stop), POLLIN, 0}};
    const int result = ::WSAPoll(entries, stop == kNone ? 1 : 2, static_cast<INT>(ms));
    if (result < 0) return -1;
    // Checked first so that a stop request wins over a ready `socket`; a closed wake end counts as
    // well.
    if (stop != kNone && entries[1].revents != 0) return -1;
    return result == 0 ? 0 : 1;
}

// No privilege guards the low ports on Windows; whether one is free is learnt by trying.
bool may_bind_standard_ports() {
    try {
        int port = 25;
        close(listen_at("127.77.0.1", port));
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

unsigned process_number() { return static_cast<unsigned>(::GetCurrentProcessId()); }

}  // namespace testing_support::sockets
