// libFuzzer target of the quoted-printable converters. Any bytes are decoded in place, from a
// buffer of exactly their length (a body line comes from a server): the decoder never writes
// more bytes than it reads, nor touches a byte past the length, and bytes without '=' come back
// unchanged. Any bytes are encoded, as a message text and as a file, whole and in pieces the
// first byte chooses: the pieces give the same bytes as the whole; every line ends with CR LF,
// holds at most 76 characters and no '.', and ends with no blank; decoding gives back the file
// exactly, and the text with every line end as CR LF.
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

// A reader's decoding of whole encoded text: "=XY" is a byte, "=" before CR LF a soft line
// break, CR LF a line end.
std::string decoded_whole(const std::string& encoded) {
    static const std::string digits = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=') {
            out += encoded[i];
        } else if (encoded.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else {
            check(i + 2 < encoded.size());
            const std::size_t high = digits.find(encoded[i + 1]), low = digits.find(encoded[i + 2]);
            check(high != std::string::npos && low != std::string::npos);
            out += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    return out;
}

void check_lines(const std::string& encoded) {
    std::size_t start = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find("\r\n", start);
        if (end == std::string::npos) end = encoded.size();
        const std::string line = encoded.substr(start, end - start);
        check(line.size() <= 76 && line.find_first_of("\r\n.") == std::string::npos);
        check(line.empty() || (line.back() != ' ' && line.back() != '\t'));
        start = end + 2;
    }
}

// `input` with every line end (CR LF, a lone LF, a lone CR) as CR LF.
std::string crlf_lines(const std::string& input) {
    std::string out;
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] != '\r' && input[i] != '\n') {
            out += input[i];
            continue;
        }
        out += "\r\n";
        if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string plain = decoded(input);
    if (input.find('=') == std::string::npos) check(plain == input);

    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 7;
    for (QpEncoder::LineEnds line_ends : {QpEncoder::LineEnds::text, QpEncoder::LineEnds::exact}) {
        const std::string encoded = qp_encode(input, line_ends);
        check_lines(encoded);
        QpEncoder encoder(line_ends);
        std::string pieces;
        for (std::size_t at = 0; at < size; at += piece)
            encoder.write(std::string_view(input).substr(at, piece), pieces);
        encoder.finish(pieces);
        check(pieces == encoded);
        const bool exact = line_ends == QpEncoder::LineEnds::exact;
        check(decoded_whole(encoded) == (exact ? input : crlf_lines(input)));
    }
    return 0;
}
