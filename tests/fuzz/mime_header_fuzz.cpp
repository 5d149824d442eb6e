// libFuzzer target of the header readers: a header block gathered line by line (unfolding,
// bounds), structured values and their parameters (quotes, comments, continuations, charsets)
// and header text with encoded words. Whatever the input: every value shown or used as a file
// name is valid UTF-8 and holds no line end and no NUL, and a block stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mime/encoded_words.h"
#include "mime/header_fields.h"
#include "mime/mime_entity.h"
#include "mime/mime_parameters.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void check_shown(const std::string& text) {
    check(is_valid_utf8(text));
    check(text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    check_shown(decode_header_text(input));

    const StructuredValue value = parse_structured_value(input);
    check(value.parameters.size() <= 100);
    for (const char* name : {"filename", "name", "boundary", "charset"}) {
        if (const std::optional<std::string> text = parameter_text(value, name)) check_shown(*text);
    }

    HeaderBlock block;
    std::size_t from = 0;
    while (from <= input.size()) {
        std::size_t end = input.find('\n', from);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(from, end - from);
        if (!HeaderBlock::is_header_line(line)) check(line.empty() || line[0] != ' ');
        block.add_line(line);
        from = end + 1;
    }
    std::size_t bytes = 0;
    for (const HeaderField& field : block.fields()) bytes += field.name.size() + field.value.size();
    check(block.fields().size() <= HeaderBlock::kMaxFields);
    check(bytes <= HeaderBlock::kMaxBytes);
    const EntityHeader header = read_entity_header(block, size % 2 == 0);
    check(!header.media.empty() && header.media.find('/') != std::string::npos);
    check_shown(header.name);
    return 0;
}
