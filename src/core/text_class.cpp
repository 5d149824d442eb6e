/*
 * Classes text byte by byte with a small state machine that survives being cut between pieces.
 * feed() passes quickly over plain runs and hands other bytes to feed_byte(), which tracks line
 * ends, line length and UTF-8 sequences; findings only accumulate, so a flag once set stays set.
 * traits() settles what is still open and can be called between pieces.
 */
#include "core/text_class.h"

void TextScanner::feed_byte(unsigned char byte) {
    if (byte == 0) traits_.has_nul = true;
    if (after_cr_ && byte != '\n') traits_.bare_line_end = true;
    if (byte == '\n' && !after_cr_) traits_.bare_line_end = true;
    after_cr_ = byte == '\r';
    if (byte == '\r' || byte == '\n') {
        line_ = 0;
    } else if (++line_ > traits_.longest_line) {
        traits_.longest_line = line_;
    }
    if (continuation_ > 0) {
        if (byte < lower_ || byte > upper_) {
            invalid_ = true;
            continuation_ = 0;
        } else {
            --continuation_;
            lower_ = 0x80;
            upper_ = 0xBF;
            return;
        }
    }
    if (byte < 0x80) return;
    eight_bit_ = true;
    // The lead byte decides the count and the range of the first continuation byte (no
    // overlong forms, no surrogates, nothing above U+10FFFF).
    lower_ = 0x80;
    upper_ = 0xBF;
    if (byte >= 0xC2 && byte <= 0xDF) {
        continuation_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        continuation_ = 2;
        if (byte == 0xE0) lower_ = 0xA0;
        // 0xED 0xA0 0x80 would spell the surrogate U+D800; the lowered limit rejects it at 0xA0.
        if (byte == 0xED) upper_ = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        continuation_ = 3;
        if (byte == 0xF0) lower_ = 0x90;
        if (byte == 0xF4) upper_ = 0x8F;
    } else {
        invalid_ = true;
    }
}

void TextScanner::feed(std::string_view piece) {
    const auto* at = reinterpret_cast<const unsigned char*>(piece.data());
    const unsigned char* const end = at + piece.size();
    while (at < end) {
        // A pending sequence or CR needs to see the next byte, so the shortcut waits until both
        // are settled.
        if (continuation_ == 0 && !after_cr_) {
            // Runs of plain ASCII (most of any text) only lengthen the line.
            const unsigned char* const run = at;
            while (at < end && ((*at >= 0x20 && *at < 0x80) || *at == '\t')) ++at;
            line_ += static_cast<std::size_t>(at - run);
            if (line_ > traits_.longest_line) traits_.longest_line = line_;
            if (at == end) break;
        }
        feed_byte(*at++);
    }
}

TextTraits TextScanner::traits() const {
    // Works on a copy: a CR at the end counts as bare for now, yet an LF in the next piece still
    // completes it.
    TextTraits traits = traits_;
    if (after_cr_) traits.bare_line_end = true;
    if (!eight_bit_)
        traits.kind = TextClass::ascii;
    else
        traits.kind = invalid_ || continuation_ > 0 ? TextClass::other_8bit : TextClass::utf8;
    return traits;
}

TextTraits scan_text(std::string_view text) {
    TextScanner scanner;
    scanner.feed(text);
    return scanner.traits();
}

const char* charset_of(TextClass kind) {
    switch (kind) {
    case TextClass::ascii: return "us-ascii";
    case TextClass::utf8: return "utf-8";
    case TextClass::other_8bit: break;
    }
    return "iso-8859-1";
}
