#include "mime/encoded_words.h"

#include <algorithm>
#include <sstream>

#include "core/ascii_case.h"
#include "core/base64.h"
#include "core/text_class.h"
#include "mime/qp_decode.h"
#include "platform/charset.h"

namespace {

std::string windows_1252(std::string_view bytes) {
    platform::CharsetConverter converter("WINDOWS-1252");
    std::string out;
    converter.convert(bytes, out);
    converter.finish(out);
    return out;
}

// An encoded word found in a header value.
struct EncodedWord {
    std::size_t end = 0;  // just after its "?="
    std::string charset;
    std::string bytes;    // decoded, still in `charset`
};

// The Q encoding is quoted-printable with '_' for a blank.
std::string decode_q(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '_', ' ');
    out.resize(qp_decode(out.data(), out.size()));
    return out;
}

std::string decode_b(std::string_view text) {
    std::ostringstream out;
    Base64Decoder decoder(out);
    decoder.write(text.data(), text.size());
    decoder.finish();
    return std::move(out).str();
}

// Reads the encoded word starting at `at` ("=?"); false when there is none there.
bool read_encoded_word(std::string_view value, std::size_t at, EncodedWord& word) {
    const std::size_t charset_end = value.find('?', at + 2);
    if (charset_end == std::string_view::npos || charset_end + 2 >= value.size()) return false;
    if (value[charset_end + 2] != '?') return false;
    const char encoding = ascii_lower(value[charset_end + 1]);
    if (encoding != 'b' && encoding != 'q') return false;
    const std::size_t text_start = charset_end + 3;
    const std::size_t text_end = value.find("?=", text_start);
    if (text_end == std::string_view::npos) return false;
    std::string_view charset = value.substr(at + 2, charset_end - at - 2);
    if (charset.empty() || charset.find_first_of(" \t\"()<>@,;:/[]=") != std::string_view::npos)
        return false;
    const std::string_view text = value.substr(text_start, text_end - text_start);
    if (text.find_first_of(" \t") != std::string_view::npos) return false;
    charset = charset.substr(0, charset.find('*'));  // a language after '*' is not needed
    word.charset = std::string(charset);
    word.bytes = encoding == 'b' ? decode_b(text) : decode_q(text);
    word.end = text_end + 2;
    return true;
}

bool only_blanks(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

void blank_controls(std::string& text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
}

bool is_utf8_charset(std::string_view charset) {
    return charset.empty() || equals_ignoring_case(charset, "us-ascii") ||
           equals_ignoring_case(charset, "ascii") || equals_ignoring_case(charset, "utf-8") ||
           equals_ignoring_case(charset, "utf8");
}

bool is_valid_utf8(std::string_view bytes) {
    return scan_text(bytes).kind != TextClass::other_8bit;
}

std::string text_to_utf8(std::string_view charset, std::string_view bytes) {
    if (!is_utf8_charset(charset)) {
        platform::CharsetConverter converter(charset);
        if (converter.valid()) {
            std::string out;
            converter.convert(bytes, out);
            converter.finish(out);
            // The system's converter reads some other names as UTF-8 ("u+tf-8") and then lets
            // forms through that UTF-8 does not have (five-byte sequences): such output is not
            // taken, the bytes go as those of an unknown charset.
            if (is_valid_utf8(out)) return out;
        }
    }
    if (is_valid_utf8(bytes)) return std::string(bytes);
    return windows_1252(bytes);
}

std::string decode_header_text(std::string_view value) {
    std::string out;
    std::string pending_charset;  // encoded words waiting to be converted together
    std::string pending_bytes;
    auto flush = [&] {
        if (pending_bytes.empty()) return;
        out += text_to_utf8(pending_charset, pending_bytes);
        pending_bytes.clear();
    };
    std::size_t plain_start = 0;
    std::size_t at = 0;
    bool after_word = false;
    while ((at = value.find("=?", at)) != std::string_view::npos) {
        EncodedWord word;
        if (!read_encoded_word(value, at, word)) {
            at += 2;
            continue;
        }
        const std::string_view between = value.substr(plain_start, at - plain_start);
        if (!(after_word && only_blanks(between))) {
            flush();
            out += text_to_utf8("", between);
        }
        if (!equals_ignoring_case(word.charset, pending_charset)) flush();
        pending_charset = word.charset;
        pending_bytes += word.bytes;
        after_word = true;
        at = plain_start = word.end;
    }
    flush();
    out += text_to_utf8("", value.substr(plain_start));
    blank_controls(out);
    return out;
}
