// Socket addresses, the same on every system: dotted and IPv6 texts, name lookup through
// getaddrinfo (each system words its failures, os::lookup_error) and an address as text.
#include "platform/sockets.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/os_calls.h"

namespace platform {

std::uint32_t inet_addr(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    // The leading :: reaches the system's function; without it this wrapper would call itself.
    // Null gets the value the system gives for text it cannot parse.
    return ::inet_addr(text);
}

SocketAddress ipv4_address(std::uint32_t address) {
    sockaddr_in ipv4 {};
    ipv4.sin_family = AF_INET;
    // Already in network byte order, so it is stored without swapping. The port stays zero until
    // connect_to sets it.
    ipv4.sin_addr.s_addr = address;
    SocketAddress result;
    std::memcpy(result.bytes, &ipv4, sizeof ipv4);
    result.length = sizeof ipv4;
    return result;
}

int ipv6_address(const char* text, SocketAddress& address) {
    sockaddr_in6 ipv6 {};
    ipv6.sin6_family = AF_INET6;
    // Parsing goes into a local, so a failure leaves the caller's `address` untouched.
    if (text == nullptr || ::inet_pton(AF_INET6, text, &ipv6.sin6_addr) != 1) return 0;
    address = SocketAddress{};
    std::memcpy(address.bytes, &ipv6, sizeof ipv6);
    address.length = sizeof ipv6;
    address.ipv6 = true;
    return 1;
}

int host_addresses(const char* name, std::vector<SocketAddress>& addresses) {
    addresses.clear();
    if (name == nullptr || *name == '\0') {
        os::set_socket_error(kErrHostNotFound);
        return 0;
    }
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    // Asking for one socket type keeps the resolver from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    const int status = ::getaddrinfo(name, nullptr, &hints, &answer);
    if (status != 0) {
        // getaddrinfo returns its failure as a status of its own, so it is translated before being
        // stored as the last error.
        os::set_socket_error(os::lookup_error(status));
        return 0;
    }
    for (addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        const bool ipv6 = entry->ai_family == AF_INET6;
        // Skips other families, and the length test keeps the copy below within the 28 bytes of
        // `bytes`.
        if ((!ipv6 && entry->ai_family != AF_INET) || entry->ai_addr == nullptr ||
            entry->ai_addrlen > SocketAddress::kCapacity)
            continue;
        SocketAddress address;
        std::memcpy(address.bytes, entry->ai_addr, entry->ai_addrlen);
        address.length = static_cast<std::uint32_t>(entry->ai_addrlen);
        address.ipv6 = ipv6;
        addresses.push_back(address);
    }
    ::freeaddrinfo(answer);
    // The lookup can succeed and still leave nothing usable, when every entry was skipped above.
    if (addresses.empty()) {
        os::set_socket_error(kErrNoData);
        return 0;
    }
    return 1;
}

std::string address_text(const SocketAddress& address) {
    sockaddr_storage stored {};
    std::memcpy(&stored, address.bytes, std::min<std::size_t>(address.length, sizeof stored));
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&stored);
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&stored);
    void* raw = address.ipv6 ? static_cast<void*>(&ipv6->sin6_addr)
                             : static_cast<void*>(&ipv4->sin_addr);
    char text[INET6_ADDRSTRLEN] = "";
    const int family = address.ipv6 ? AF_INET6 : AF_INET;
    if (::inet_ntop(family, raw, text, sizeof text) == nullptr) return {};
    return text;
}

}  // namespace platform
