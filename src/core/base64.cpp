#include "core/base64.h"

#include <climits>
#include <ostream>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Output characters per line when line breaks are on (18 groups of 4).
constexpr std::int32_t kLineLength = 72;

// Bulk writes collect their output here before handing it to the stream in one call.
constexpr std::size_t kChunkSize = 4096;

// Marks a character outside the alphabet in the decoding table.
constexpr unsigned char kSkip = 0xFF;

struct DecodeTable {
    unsigned char value[256];
    constexpr DecodeTable() : value() {
        for (unsigned char& v : value) v = kSkip;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
};
constexpr DecodeTable kDecode;

}  // namespace

Base64Encoder::Base64Encoder(std::ostream& stream, std::int32_t breaks)
    : line_breaks(breaks), out(&stream) {}

std::size_t Base64Encoder::encode_group(char* dest) {
    for (std::int32_t i = pending; i < 3; ++i) group[i] = 0;
    const unsigned b1 = group[0], b2 = group[1], b3 = group[2];
    dest[0] = kAlphabet[b1 >> 2];
    dest[1] = kAlphabet[((b1 & 0x03u) << 4) | (b2 >> 4)];
    dest[2] = pending >= 2 ? kAlphabet[((b2 & 0x0Fu) << 2) | (b3 >> 6)] : '=';
    dest[3] = pending == 3 ? kAlphabet[b3 & 0x3Fu] : '=';
    pending = 0;
    if (line_breaks != 0) {
        line_length += 4;
        if (line_length >= kLineLength) {
            dest[4] = '\n';
            line_length = 0;
            return 5;
        }
    } else if (line_length <= INT32_MAX - 4) {
        // Without line breaks only "something is on the line" matters; stop short of overflow.
        line_length += 4;
    }
    return 4;
}

void Base64Encoder::put(char byte) {
    group[pending++] = static_cast<unsigned char>(byte);
    if (pending == 3) {
        char text[5];
        out->write(text, static_cast<std::streamsize>(encode_group(text)));
    }
}

void Base64Encoder::write(const char* data, std::size_t length) {
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = in + length;
    // Complete the group left over from earlier calls first.
    while (pending != 0 && in != end) put(static_cast<char>(*in++));
    if (end - in >= 3) {
        char chunk[kChunkSize];
        std::size_t used = 0;
        while (end - in >= 3) {
            if (used > kChunkSize - 5) {
                out->write(chunk, static_cast<std::streamsize>(used));
                used = 0;
            }
            const unsigned b1 = in[0], b2 = in[1], b3 = in[2];
            in += 3;
            char* dest = chunk + used;
            dest[0] = kAlphabet[b1 >> 2];
            dest[1] = kAlphabet[((b1 & 0x03u) << 4) | (b2 >> 4)];
            dest[2] = kAlphabet[((b2 & 0x0Fu) << 2) | (b3 >> 6)];
            dest[3] = kAlphabet[b3 & 0x3Fu];
            used += 4;
            if (line_breaks != 0) {
                line_length += 4;
                if (line_length >= kLineLength) {
                    chunk[used++] = '\n';
                    line_length = 0;
                }
            } else if (line_length <= INT32_MAX - 4) {
                line_length += 4;
            }
        }
        out->write(chunk, static_cast<std::streamsize>(used));
    }
    while (in != end) put(static_cast<char>(*in++));
}

void Base64Encoder::finish() {
    char text[6];
    std::size_t used = 0;
    if (pending > 0) used = encode_group(text);
    if (line_length != 0) {
        text[used++] = '\n';
        line_length = 0;
    }
    if (used != 0) out->write(text, static_cast<std::streamsize>(used));
}

Base64Decoder::Base64Decoder(std::ostream& stream) : out(&stream) {}

std::size_t Base64Decoder::decode_group(char* dest) {
    for (std::int32_t i = pending; i < 4; ++i) sextets[i] = 0;
    const unsigned v1 = sextets[0], v2 = sextets[1], v3 = sextets[2], v4 = sextets[3];
    std::size_t used = 0;
    dest[used++] = static_cast<char>(((v1 << 2) | (v2 >> 4)) & 0xFFu);
    if (pending >= 3) dest[used++] = static_cast<char>(((v2 << 4) | (v3 >> 2)) & 0xFFu);
    if (pending == 4) dest[used++] = static_cast<char>(((v3 << 6) | v4) & 0xFFu);
    pending = 0;
    return used;
}

void Base64Decoder::put(char c) {
    const unsigned char value = kDecode.value[static_cast<unsigned char>(c)];
    if (value == kSkip) return;
    sextets[pending++] = value;
    if (pending == 4) {
        char bytes[3];
        out->write(bytes, static_cast<std::streamsize>(decode_group(bytes)));
    }
}

void Base64Decoder::write(const char* data, std::size_t length) {
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = in + length;
    char chunk[kChunkSize];
    std::size_t used = 0;
    while (in != end) {
        // Fast path: four alphabet characters in a row make a whole group.
        if (pending == 0 && end - in >= 4) {
            const unsigned v1 = kDecode.value[in[0]], v2 = kDecode.value[in[1]],
                           v3 = kDecode.value[in[2]], v4 = kDecode.value[in[3]];
            if ((v1 | v2 | v3 | v4) < 64) {
                if (used > kChunkSize - 3) {
                    out->write(chunk, static_cast<std::streamsize>(used));
                    used = 0;
                }
                const std::uint32_t bits = (v1 << 18) | (v2 << 12) | (v3 << 6) | v4;
                chunk[used++] = static_cast<char>((bits >> 16) & 0xFFu);
                chunk[used++] = static_cast<char>((bits >> 8) & 0xFFu);
                chunk[used++] = static_cast<char>(bits & 0xFFu);
                in += 4;
                continue;
            }
        }
        const unsigned char value = kDecode.value[*in++];
        if (value == kSkip) continue;
        sextets[pending++] = value;
        if (pending == 4) {
            if (used > kChunkSize - 3) {
                out->write(chunk, static_cast<std::streamsize>(used));
                used = 0;
            }
            used += decode_group(chunk + used);
        }
    }
    if (used != 0) out->write(chunk, static_cast<std::streamsize>(used));
}

void Base64Decoder::finish() {
    if (pending == 0) return;
    char bytes[3];
    out->write(bytes, static_cast<std::streamsize>(decode_group(bytes)));
}
