#include "core/base64.h"

#include <climits>
#include <cstring>
#include <ostream>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Output characters per line when line breaks are on (18 groups of 4).
constexpr std::int32_t kLineLength = 72;

// Bulk writes collect their output here before handing it to the stream in one call.
constexpr std::size_t kChunkSize = 4096;
// The encoder's bulk output: whole lines of 74 characters (72 and CR LF) fit it.
constexpr std::size_t kEncodeChunk = 74 * 448;

// The two alphabet characters of every 12-bit value, so that a group of three bytes takes two
// look-ups.
struct PairTable {
    char pair[4096][2];
    constexpr PairTable() : pair() {
        for (int i = 0; i < 4096; ++i) {
            pair[i][0] = kAlphabet[i >> 6];
            pair[i][1] = kAlphabet[i & 0x3F];
        }
    }
};
constexpr PairTable kPairs;

// Encodes `groups` whole groups of three bytes from `in` into `dest` (4 characters each).
inline void encode_groups(const unsigned char* in, std::size_t groups, char* dest) {
    for (std::size_t g = 0; g < groups; ++g, in += 3, dest += 4) {
        const unsigned bits = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | in[2];
        std::memcpy(dest, kPairs.pair[bits >> 12], 2);
        std::memcpy(dest + 2, kPairs.pair[bits & 0xFFFu], 2);
    }
}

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
            dest[4] = '\r';
            dest[5] = '\n';
            line_length = 0;
            return 6;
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
        char text[6];
        out->write(text, static_cast<std::streamsize>(encode_group(text)));
    }
}

void Base64Encoder::write(const char* data, std::size_t length) {
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = in + length;
    // Complete the group left over from earlier calls first.
    while (pending != 0 && in != end) put(static_cast<char>(*in++));
    if (end - in >= 3) {
        char chunk[kEncodeChunk];
        std::size_t used = 0;
        while (end - in >= 3) {
            // As many groups as the input holds, up to the end of the current line.
            std::size_t groups = static_cast<std::size_t>(end - in) / 3;
            if (line_breaks != 0) {
                const std::int32_t room = kLineLength - line_length;
                const std::size_t to_line_end = room <= 0 ? 1 : static_cast<std::size_t>(room + 3) / 4;
                if (groups > to_line_end) groups = to_line_end;
            }
            if (groups * 4 + 2 > kEncodeChunk - used) {
                if (used != 0) {
                    out->write(chunk, static_cast<std::streamsize>(used));
                    used = 0;
                }
                const std::size_t fit = (kEncodeChunk - 2) / 4;
                if (groups > fit) groups = fit;
            }
            encode_groups(in, groups, chunk + used);
            in += groups * 3;
            used += groups * 4;
            const auto added = static_cast<std::int64_t>(groups) * 4;
            if (line_breaks != 0) {
                line_length += static_cast<std::int32_t>(added);
                if (line_length >= kLineLength) {
                    chunk[used++] = '\r';
                    chunk[used++] = '\n';
                    line_length = 0;
                }
            } else if (line_length <= INT32_MAX - 4) {
                // As the group-by-group count would: it stops at the first value above
                // INT32_MAX - 4; only "something is on the line" matters.
                const std::int64_t steps_left = (std::int64_t{INT32_MAX} - 4 - line_length) / 4 + 1;
                const std::int64_t steps = added / 4 < steps_left ? added / 4 : steps_left;
                line_length += static_cast<std::int32_t>(steps * 4);
            }
        }
        out->write(chunk, static_cast<std::streamsize>(used));
    }
    while (in != end) put(static_cast<char>(*in++));
}

void Base64Encoder::finish() {
    char text[8];
    std::size_t used = 0;
    if (pending > 0) used = encode_group(text);
    if (line_length != 0) {
        text[used++] = '\r';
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
