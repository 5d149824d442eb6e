/*
 * Small text conversions for mail addresses, markup and URLs. They leave their input unchanged and
 * keep no state between calls; those that build text return a new string. The escaping functions
 * work on single bytes, so bytes above 127 pass through unless url_encode is told to encode
 * everything.
 */
#include "core/text_helpers.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// White space as the C library's classic locale sees it.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void append_percent(std::string& out, unsigned char byte) {
    out.push_back('%');
    out.push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

// Without a 0 byte find gives npos, and substr then keeps the whole view; the result points into
// the caller's storage.
std::string_view up_to_nul(std::string_view value) { return value.substr(0, value.find('\0')); }

int is_valid_address(const char* text) {
    if (text == nullptr) return 0;
    const std::string_view all(text);

    const std::size_t at = all.find('@');
    if (at == 0 || at == std::string_view::npos) return 0;
    const std::string_view local = all.substr(0, at);

    // White space after the '@' is skipped and the domain ends at the next white space, so "a@ b.c
    // d" has the domain "b.c" and the rest is ignored.
    std::size_t start = at + 1;
    while (start < all.size() && is_space(all[start])) ++start;
    std::size_t end = start;
    while (end < all.size() && !is_space(all[end])) ++end;
    if (end == start) return 0;
    const std::string_view domain = all.substr(start, end - start);

    if (local.find_first_of(" ,") != std::string_view::npos) return 0;
    if (domain.find('.') == std::string_view::npos) return 0;
    if (domain.find_first_of(" ,") != std::string_view::npos) return 0;
    return 1;
}

std::string display_name(std::string_view text) {
    std::string_view name;
    const std::size_t angle = text.find('<');
    if (angle != std::string_view::npos) {
        name = text.substr(0, angle);
    } else {
        const std::size_t open = text.find('(');
        if (open != std::string_view::npos) {
            const std::size_t close = text.find(')', open + 1);
            name = close == std::string_view::npos ? text.substr(open + 1)
                                                   : text.substr(open + 1, close - open - 1);
        }
    }
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name);
}

std::string html_escape(std::string_view in) {
    // First pass: the exact size; second pass: the bytes.
    std::size_t size = 0;
    for (const char c : in) {
        switch (c) {
            // These sizes must equal the ones passed to put below, since put copies without
            // checking for room. "a<b" needs 1 + 4 + 1 = 6 bytes.
            case '"': size += 6; break;
            case '&': size += 5; break;
            case '<':
            case '>': size += 4; break;
            default: size += 1; break;
        }
    }
    std::string out(size, '\0');
    char* at = out.data();
    const auto put = [&at](const char* entity, std::size_t n) {
        std::memcpy(at, entity, n);
        at += n;
    };
    for (const char c : in) {
        switch (c) {
            case '"': put("&quot;", 6); break;
            case '&': put("&amp;", 5); break;
            case '<': put("&lt;", 4); break;
            case '>': put("&gt;", 4); break;
            default: *at++ = c; break;
        }
    }
    return out;
}

std::string escape_markup(std::string_view text) {
    std::string out;
    // Only a first guess, as the string grows when needed; unlike in html_escape, double quotes
    // stay as they are.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::string url_encode(std::string_view in, bool encode_all) {
    std::string out;
    out.reserve(encode_all ? in.size() * 3 : in.size() + in.size() / 4);
    for (const char c : in) {
        // '+' is among these because url_decode would turn a bare one into a blank.
        const bool encode =
            encode_all || c == ' ' || c == '&' || c == '+' || c == '<' || c == '>';
        if (encode) {
            // The cast keeps the shift in append_percent from seeing a negative value: byte 0xE9
            // picks the digits at 14 and 9, giving "%E9".
            append_percent(out, static_cast<unsigned char>(c));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string url_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        // An escape needs two characters behind the '%', so a final "%4" stays as text, while
        // "a%2Bb+c" becomes "a+b c".
        if (c == '+') {
            out.push_back(' ');
            ++i;
        } else if (c == '%' && in.size() - i > 2 && hex_value(in[i + 1]) >= 0) {
            int value = hex_value(in[i + 1]);
            const int low = hex_value(in[i + 2]);
            if (low >= 0) value = value * 16 + low;
            out.push_back(static_cast<char>(value));
            i += 3;
        } else {
            out.push_back(c);  // a '%' that starts no escape stays as it is
            ++i;
        }
    }
    return out;
}

// -1 lies outside the digit values 0 to 15, so one call both tests and converts.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
