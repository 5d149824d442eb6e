/*
 * Replaces control characters in one pass over the bytes, judging ASCII by itself and higher bytes
 * by whether a UTF-8 sequence starts there. For example, ESC followed by "[2J" comes out as
 * "?[2J", which a terminal prints as plain text.
 */
#include "reader/terminal_text.h"

namespace {

bool is_continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The length of the UTF-8 sequence starting at `at` (2 to 4), or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // inside the text.
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!is_continuation(static_cast<unsigned char>(text[at + i]))) return 0;
    return length;
}

bool is_shown_ascii(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\t' || c == '\n') return true;
    // A carriage return on its own would let later text overwrite the line already shown.
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n';
    return c >= 0x20 && c != 0x7F;
}

}  // namespace

std::string terminal_safe_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += is_shown_ascii(text, at) ? text[at] : kControlMark;
            ++at;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, at);
        if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            out += kControlMark;  // a C1 control written in UTF-8
        } else if (length != 0) {
            out.append(text.substr(at, length));
        } else {
            out += c <= 0x9F ? kControlMark : text[at];  // a lone byte of 8-bit text
        }
        // After a broken sequence only one byte is passed, so the next is judged afresh: a final
        // 0xE2 0x82 gives 0xE2 unchanged, then a mark.
        at += length != 0 ? length : 1;
    }
    return out;
}
