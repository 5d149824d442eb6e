/*
 * Reads the type, disposition and transfer encoding fields of a header block into an EntityHeader.
 * Defaults stand first and the fields that are present replace them, so a block with none of these
 * fields still gives a complete result. The parsed Content-Type is kept beyond its own branch
 * because the file name may have to come from it.
 */
#include "mime/mime_entity.h"

#include "core/ascii_case.h"
#include "mime/mime_parameters.h"

namespace {

TransferEncoding encoding_of(std::string_view field) {
    const StructuredValue value = parse_structured_value(field);
    if (equals_ignoring_case(value.value, "base64")) return TransferEncoding::kBase64;
    if (equals_ignoring_case(value.value, "quoted-printable"))
        return TransferEncoding::kQuotedPrintable;
    // Any other name, such as 7bit, 8bit or an unknown one, counts as identity.
    return TransferEncoding::kIdentity;
}

// A media type as "type/subtype" with a token on either side.
bool well_formed(std::string_view media) {
    // One slash with something on both sides: "text", "/plain", "text/" and "a/b/c" all fail.
    const std::size_t slash = media.find('/');
    return slash != std::string_view::npos && slash > 0 && slash + 1 < media.size() &&
           media.find('/', slash + 1) == std::string_view::npos;
}

}  // namespace

bool EntityHeader::is_shown_text() const {
    if (!name.empty()) return false;
    // An unnamed message/rfc822 passes too, so only is_message() tells it apart from a report.
    return media.rfind("text/", 0) == 0 || media.rfind("message/", 0) == 0;
}

EntityHeader read_entity_header(const HeaderBlock& block, bool in_digest) {
    EntityHeader header;
    header.media = in_digest ? "message/rfc822" : "text/plain";
    StructuredValue type;
    if (std::optional<std::string_view> field = block.first("Content-Type")) {
        type = parse_structured_value(*field);
        header.written_type = type.value;
        // written_type keeps even an unreadable value for type() to report, while media falls back
        // to text/plain, in a digest as well.
        if (well_formed(type.value)) {
            header.media = ascii_lowered(type.value);
        } else {
            header.media = "text/plain";  // an unreadable type reads as plain text
        }
        // parameter_raw wins; parameter_text counts only when that has no value.
        header.boundary = parameter_raw(type, "boundary").value_or(
            parameter_text(type, "boundary").value_or(""));
        header.charset = parameter_raw(type, "charset").value_or(
            parameter_text(type, "charset").value_or(""));
    }
    if (std::optional<std::string_view> field = block.first("Content-Disposition")) {
        header.name = parameter_text(parse_structured_value(*field), "filename").value_or("");
    }
    // The disposition's filename goes first; an empty one is treated like a missing one.
    if (header.name.empty()) header.name = parameter_text(type, "name").value_or("");
    if (std::optional<std::string_view> field = block.first("Content-Transfer-Encoding")) {
        header.encoding = encoding_of(*field);
    }
    return header;
}
