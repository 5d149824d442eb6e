// libFuzzer target of the split of a CGI query into argument words: any bytes as the query.
// A query it takes gives words without a 0 byte, no more bytes than the query held, the query
// itself again when it held no escape, and the same words again once each is re-encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "web/search_words.h"

namespace {

std::string encode_word(const std::string& word) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    const auto words = search_words(query);
    if (!words) return 0;
    if (words->empty()) std::abort();
    std::string joined;
    std::string encoded;
    for (const std::string& word : *words) {
        if (word.find('\0') != std::string::npos) std::abort();
        if (&word != &words->front()) {
            joined += '+';
            encoded += '+';
        }
        joined += word;
        encoded += encode_word(word);
    }
    if (joined.size() > query.size()) std::abort();
    if (query.find('%') == std::string_view::npos && joined != query) std::abort();
    // Encoded words hold no '=', so any word, '=' included, comes back as it was.
    if (search_words(encoded) != words) std::abort();
    return 0;
}
