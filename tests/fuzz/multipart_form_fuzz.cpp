// libFuzzer target of the multipart form parser: any bytes as a request body. The last byte
// also chooses the announced length (the body's own, longer, shorter), and every other part's
// body is left unread for the parser to skip. The parser must never hand out a block larger
// than it promises nor read past the announced length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "web/body_input.h"
#include "web/multipart_parser.h"

namespace {

long announced_length(const std::uint8_t* data, std::size_t size) {
    const long own = static_cast<long>(size);
    if (size == 0) return 0;
    switch (data[size - 1] % 4) {
    case 1: return own + 64;  // the body ends early
    case 2: return own / 2;   // the announced length ends inside the body
    case 3: return own - 1;
    default: return own;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    BodyInput input(in, announced_length(data, size));
    MultipartParser parser(input);
    FormPart part;
    std::size_t parts = 0;
    while (parser.next_part(part)) {
        if (++parts % 2 == 0) continue;
        const bool whole = parser.read_body([](std::string_view block) {
            if (block.empty() || block.size() > kFileChunkSize) std::abort();
        });
        if (whole == parser.error().has_value()) std::abort();
    }
    if (input.consumed() > input.announced()) std::abort();
    return 0;
}
