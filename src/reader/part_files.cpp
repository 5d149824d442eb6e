/*
 * Sorts content types and turns a sender's attachment name into a plain file name, cutting the
 * path first and filtering characters afterwards.
 */
#include "reader/part_files.h"
#include "core/ascii_case.h"
#include "platform/paths.h"


namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_text_type(std::string_view type) {
    return starts_with_ignoring_case(type, "text/") ||
           equals_ignoring_case(type, "message/rfc822");
}

bool is_html_type(std::string_view type) { return equals_ignoring_case(type, "text/html"); }

std::string safe_attachment_name(std::string_view name) {
    std::size_t last_separator = name.find_last_of("/\\");
    if (last_separator != std::string_view::npos) name.remove_prefix(last_separator + 1);
    while (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);

    std::string safe;
    safe.reserve(name.size());
    for (char c : name) {
        if (c == '\0') break;
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        // Comparing with the output, not the input, also catches dots that become neighbours once
        // a control character between them is dropped. "c:..my..txt" ends as "my.txt".
        if (c == '.' && (safe.empty() || safe.back() == '.')) continue;
        safe += c;
    }
    // The emptiness test comes last, so it also covers a name that storable_file_name empties.
    safe = platform::storable_file_name(safe);
    if (safe.empty()) safe = kNeutralAttachmentName;
    return safe;
}
