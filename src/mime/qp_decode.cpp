#include "mime/qp_decode.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

std::size_t qp_decode(char* buffer, std::size_t length) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < length) {
        char c = buffer[in];
        if (c != '=') {
            buffer[out++] = c;
            ++in;
            continue;
        }
        int value = 0;
        if (in + 1 >= length) {  // '=' as the last byte
            in += 1;
        } else if (in + 2 < length && buffer[in + 2] == '=') {
            value = hex_digit(buffer[in + 1]);
            in += 2;
        } else {
            value = hex_digit(buffer[in + 1]) * 16;
            if (in + 2 < length) value += hex_digit(buffer[in + 2]);
            in += 3;
        }
        if (value != 0) buffer[out++] = static_cast<char>(value);
    }
    return out;
}
