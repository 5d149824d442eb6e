// libFuzzer target of the quoted-printable converters. Any bytes are decoded in place, from a
// buffer of exactly their length (a body line comes from a server): the decoder never writes
// more bytes than it reads, nor touches a byte past the length, and bytes without '=' come back
// unchanged. Any bytes are encoded, whole and in pieces the first byte chooses: the pieces give
// the same bytes as the whole, the length is the one announced, no '.' is left, and decoding
// gives back exactly what went in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "mime/qp_decode.h"
#include "mime/qp_encode.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// Decodes `bytes` from a heap block of exactly their size.
std::string decoded(const std::string& bytes) {
    const auto block = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    const std::size_t length = qp_decode(block.get(), bytes.size());
    check(length <= bytes.size());
    return std::string(block.get(), length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string plain = decoded(input);
    if (input.find('=') == std::string::npos) check(plain == input);

    const std::string encoded = qp_encode(input.data(), input.size());
    check(encoded.size() == qp_encoded_length(input.data(), input.size()));
    check(encoded.size() <= 3 * input.size());
    check(encoded.find('.') == std::string::npos);
    std::string pieces;
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
    for (std::size_t at = 0; at < size; at += piece) {
        qp_encode_append(input.data() + at, std::min(piece, size - at), pieces);
    }
    check(pieces == encoded);
    check(decoded(encoded) == input);
    return 0;
}
