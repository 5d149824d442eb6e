// libFuzzer target of the base64 converters: any bytes decoded (bodies and Basic tokens come
// from outside), and any bytes encoded then decoded again, in pieces the input chooses. The
// decoder never gives more than three bytes per four characters, and the round trip gives back
// exactly what went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "core/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;

    std::ostringstream decoded;
    Base64Decoder decoder(decoded);
    for (std::size_t at = 0; at < size; at += piece) decoder.write(input.data() + at, std::min(piece, size - at));
    decoder.finish();
    if (decoded.str().size() > (size / 4 + 1) * 3) std::abort();

    std::ostringstream encoded;
    Base64Encoder encoder(encoded, size % 2 == 0 ? 1 : 0);
    for (std::size_t at = 0; at < size; at += piece) encoder.write(input.data() + at, std::min(piece, size - at));
    encoder.finish();
    std::ostringstream back;
    Base64Decoder again(back);
    const std::string text = encoded.str();
    again.write(text.data(), text.size());
    again.finish();
    if (back.str() != input) std::abort();
    return 0;
}
