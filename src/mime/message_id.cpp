/*
 * Builds identifiers for outgoing messages in two layers: new_message_id gathers the time, random
 * bytes and host name, and message_id formats them without reading a clock or generator, so equal
 * arguments give equal results. A domain from the sender's address or the host name has to pass
 * is_plain_domain before it is used.
 */
#include "mime/message_id.h"

#include <array>

#include "core/address_list.h"
#include "net/tcp_connection.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace mime {

namespace {

// A domain that may stand after the '@' of an identifier as it is: labels of letters, digits
// and '-', separated by single dots.
bool is_plain_domain(std::string_view domain) {
    if (domain.empty() || domain.front() == '.' || domain.back() == '.') return false;
    char previous = '.';
    for (char c : domain) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A dot passes only after a character that is not a dot, so "a..b" is refused, as are
        // blanks, brackets and non-ASCII bytes.
        if (!letter && c != '-' && !(c == '.' && previous != '.')) return false;
        previous = c;
    }
    return true;
}

}  // namespace

std::string message_id(std::int64_t seconds, std::string_view random, std::string_view from,
                       std::string_view host) {
    static const char digits[] = "0123456789abcdef";
    std::string id = "<" + std::to_string(seconds) + ".";
    for (char c : random) {
        // Made unsigned first, as a negative char would shift to a negative index into digits;
        // byte 0xAF gives "af".
        const auto b = static_cast<unsigned char>(c);
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    std::string domain;
    const std::vector<std::string> addresses = list_addresses(from);
    if (!addresses.empty()) {
        // The last '@' counts, since a quoted local part may hold one itself.
        const std::size_t at = addresses.front().rfind('@');
        if (at != std::string::npos) domain = addresses.front().substr(at + 1);
    }
    // With no address, or one without '@', the domain is empty, fails the test and takes the
    // fallback too.
    if (!is_plain_domain(domain)) domain = is_plain_domain(host) ? std::string(host) : "localhost";
    return id + "@" + domain + ">";
}

std::string new_message_id(std::string_view from) {
    // Kept across calls, so two identifiers made without the generator in the same millisecond
    // still start from different values.
    static std::uint64_t counter = 0;
    std::array<unsigned char, 16> random{};
    const std::int64_t now = platform::now_seconds();
    if (platform::random_bytes(random.data(), random.size()) == 0) {
        // Without the generator: the moment, the process's clock and a counter, spread out.
        std::uint64_t mix = static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15u ^
                            static_cast<std::uint64_t>(platform::milliseconds_since_start()) ^ ++counter;
        for (unsigned char& b : random) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            // The top byte is taken because the low bits of such a multiply-and-add sequence
            // repeat after short periods.
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    return message_id(now, std::string_view(reinterpret_cast<const char*>(random.data()), random.size()),
                      from, net::TcpConnection::local_host_name());
}

}  // namespace mime
