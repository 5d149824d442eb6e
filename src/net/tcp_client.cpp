/*
 * Adds name resolution and connecting to Socket. connect closes the old socket, opens and sets up
 * a new one, resolves service and host, and only after success records the names and sets
 * connected. Both resolvers use all bits set as their failure mark, which connect turns into
 * distinct error codes.
 */
#include "net/tcp_client.h"

#include <cstring>

#include "platform/sockets.h"

namespace {

// Linger time on close, in seconds.
constexpr int kLingerSeconds = 5;
// Size of the buffer that receives the local computer's name.
constexpr std::size_t kHostNameSize = 256;

// The caller owns the copy and frees it with delete[]; text must not be null.
char* copy_text(const char* text) {
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

bool starts_with_digit(const char* name) { return *name >= '0' && *name <= '9'; }

// Lays the high byte first in memory whatever the machine's own order: 25 is stored as 00 19,
// which a little-endian machine reads back as 0x1900.
std::uint16_t to_network_order(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value & 0xFF)};
    std::uint16_t result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

}  // namespace

TcpClient::TcpClient(std::int32_t mode_bits, char line_terminator)
    : Socket(mode_bits, line_terminator) {}

TcpClient::~TcpClient() {
    delete[] host;
    delete[] service;
    host = nullptr;
    service = nullptr;
}

int TcpClient::connect(const char* host_name, const char* service_name) {
    Socket::close();  // a socket left by an earlier failed attempt is not leaked
    handle = platform::open_stream_socket();
    if (handle == platform::kInvalidSocket) return -1;

    platform::set_linger(handle, true, kLingerSeconds);
    platform::set_keepalive(handle, true);
    platform::set_nodelay(handle, true);

    port = resolve_service(service_name);
    std::uint32_t address = resolve_host(host_name);
    // Names that cannot be resolved fail here instead of reaching for 255.255.255.255:65535.
    if (address == 0xFFFFFFFFu) return -platform::kErrHostNotFound;
    if (port == -1) return -platform::kErrNoData;

    if (platform::connect_ipv4(handle, address, static_cast<std::uint16_t>(port & 0xFFFF)) != 0) {
        return -platform::last_error();
    }
    // Set only after the connect, which therefore blocks even when bit 0 of mode is set.
    platform::set_nonblocking(handle, (mode & 1) != 0);

    // Reached only on success, so a failed attempt leaves the names of the last good connection in
    // place.
    delete[] host;
    delete[] service;
    host = copy_text(host_name);
    service = copy_text(service_name);
    connected = 1;
    return static_cast<int>(handle);
}

std::uint32_t TcpClient::resolve_host(const char* name) {
    if (name == nullptr || *name == '\0') return 0xFFFFFFFFu;
    if (starts_with_digit(name)) return platform::inet_addr(name);
    std::uint32_t address = 0;
    return platform::host_by_name(name, address) ? address : 0xFFFFFFFFu;
}

std::int32_t TcpClient::resolve_service(const char* name) {
    if (name == nullptr || *name == '\0') return -1;
    if (starts_with_digit(name)) {
        std::uint32_t value = 0;
        for (const char* digit = name; *digit >= '0' && *digit <= '9'; ++digit) {
            // The mask keeps the low 16 bits at each digit, so "65561" gives 25; the loop stops at
            // the first other character, so "25x" gives 25 too.
            value = (value * 10 + static_cast<std::uint32_t>(*digit - '0')) & 0xFFFFu;
        }
        return to_network_order(static_cast<std::uint16_t>(value));
    }
    std::uint16_t port_value = 0;
    if (!platform::service_by_name(name, "tcp", port_value)) return -1;
    // Passed on without conversion, since the lookup already gives network order, unlike the
    // number parsed above.
    return port_value;
}

const char* TcpClient::local_host_name() {
    // Static so that the returned pointer stays valid; each call writes the same buffer.
    static char name[kHostNameSize];
    if (platform::host_name(name, sizeof name) != 0 || name[0] == '\0') return "localhost";
    return name;
}
