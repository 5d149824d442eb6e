/*
 * Checks, converts and escapes mail text, with decode_at as the one judge of what is well-formed
 * UTF-8. is_utf8 stops at its first failure, as_utf8 falls back to Windows-1252 on that answer,
 * and with_character_references replaces what fails.
 */
#include "web/mail_text_encoding.h"

#include <array>
#include <cstdint>
#include <utility>

namespace {

// The characters of Windows-1252 bytes 0x80 to 0x9F.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Lies above 0x10FFFF, so no decoded character can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The character of the UTF-8 sequence at `at` and its length in bytes; kInvalid and length 1
// when no well-formed sequence starts there.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // The length of the sequence, the bits of the lead byte, the least character it may carry.
    std::size_t length = 4;
    // These defaults serve the four-byte leads 0xF0 to 0xF4, which pass through the branches below
    // unchanged.
    char32_t c = lead & 0x07u;
    char32_t lowest = 0x10000;
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0Fu, lowest = 0x800;
    } else if (lead < 0xF0 || lead > 0xF4) {
        return {kInvalid, 1};
    }
    if (text.size() - at < length) return {kInvalid, 1};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return {kInvalid, 1};
        // Each following byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    // Rejects what the bit pattern alone lets through: E0 80 80 gives 0, below 0x800; ED A0 80
    // gives the surrogate 0xD800.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kInvalid, 1};
    return {c, length};
}

// Three bytes are enough, as every value passed in is below 0x10000.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decode_at(text, at);
        if (c == kInvalid) return false;
        at += length;
    }
    return true;
}

std::string as_utf8(std::string_view text) {
    if (is_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        // From 0xA0 up the byte is its own character number: 0xE9 becomes C3 A9, while 0x80 goes
        // through the table and becomes E2 82 AC.
        append_utf8(out, b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : b);
    }
    return out;
}

std::string with_character_references(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = decode_at(text, at);
        if (c < 0x80)
            out += text[at];
        else
            out += "&#" + std::to_string(c == kInvalid ? 0xFFFD : c) + ";";
        // The length is 1 after a failure, so a cut-off E2 82 at the end yields two references.
        at += length;
    }
    return out;
}
