// Helpers shared by the network tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace net_test {

// A 16-bit value in network byte order, as the resolvers return it.
inline std::uint16_t network_order(std::uint16_t value) {
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value & 0xFF)};
    std::uint16_t result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

// An IPv4 address a.b.c.d in network byte order.
inline std::uint32_t ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(a), static_cast<unsigned char>(b),
                                    static_cast<unsigned char>(c), static_cast<unsigned char>(d)};
    std::uint32_t result = 0;
    std::memcpy(&result, bytes, sizeof result);
    return result;
}

}  // namespace net_test
