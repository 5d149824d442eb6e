#include "mime/qp_encode.h"

namespace {

bool needs_escape(unsigned char byte) {
    return byte > 127 || byte == '.' || byte == '=';
}

}  // namespace

std::size_t qp_encoded_length(const char* text, std::size_t length) {
    if (text == nullptr) return 0;
    std::size_t encoded = length;
    for (std::size_t i = 0; i < length; ++i)
        if (needs_escape(static_cast<unsigned char>(text[i]))) encoded += 2;
    return encoded;
}

void qp_encode_append(const char* text, std::size_t length, std::string& out) {
    if (text == nullptr || length == 0) return;
    static const char hex[] = "0123456789ABCDEF";
    std::size_t grow = qp_encoded_length(text, length);
    std::size_t at = out.size();
    out.resize(at + grow);
    char* dest = out.data() + at;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (needs_escape(byte)) {
            *dest++ = '=';
            *dest++ = hex[byte >> 4];
            *dest++ = hex[byte & 0x0F];
        } else {
            *dest++ = static_cast<char>(byte);
        }
    }
}

std::string qp_encode(const char* text, std::size_t length) {
    std::string out;
    qp_encode_append(text, length, out);
    return out;
}
