#include "mime/qp_decode.h"

#include "core/text_helpers.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::size_t qp_decode(char* buffer, std::size_t length) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < length) {
        const char c = buffer[in];
        if (c != '=') {
            buffer[out++] = c;
            ++in;
            continue;
        }
        const int high = in + 1 < length ? hex_value(buffer[in + 1]) : -1;
        const int low = in + 2 < length ? hex_value(buffer[in + 2]) : -1;
        if (high >= 0 && low >= 0) {
            buffer[out++] = static_cast<char>(high * 16 + low);
            in += 3;
            continue;
        }
        // A soft line break: '=', perhaps blanks, then the end of the line (taken with it).
        std::size_t end = in + 1;
        while (end < length && is_blank(buffer[end])) ++end;
        if (end == length || buffer[end] == '\n') {
            in = end == length ? end : end + 1;
            continue;
        }
        // Anything else is no escape: the '=' stays as written.
        buffer[out++] = '=';
        ++in;
    }
    return out;
}
