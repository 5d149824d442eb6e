/*
 * Splits header lines into fields and keeps their total size bounded. The line test holds no state
 * and stores nothing, and add_line makes its own checks without relying on it. Lines must be added
 * in order, since a continuation goes to the field stored last.
 */
#include "mime/header_fields.h"

#include "core/ascii_case.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool HeaderBlock::is_header_line(std::string_view line) {
    if (line.empty()) return false;
    if (is_blank(line[0]) || line.rfind("From ", 0) == 0) return true;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ':') return i > 0;
        if (c < 0x21 || c > 0x7E) return false;
    }
    return false;
}

void HeaderBlock::add_line(std::string_view line) {
    if (!line.empty() && is_blank(line[0])) {
        if (fields_.empty() || last_dropped_) return;
        if (bytes_ + line.size() > kMaxBytes) return;
        // The leading blank is kept as the separator: "one" followed by " two" gives "one two".
        fields_.back().value.append(line);
        bytes_ += line.size();
        return;
    }
    // Assumes the field is dropped until it is stored, so after any early return below its
    // continuations are not joined to the field before it.
    last_dropped_ = true;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return;
    if (fields_.size() >= kMaxFields || bytes_ + line.size() > kMaxBytes) return;
    std::string_view name = trim_end(line.substr(0, colon));
    // A mailbox "From " line with a time such as 10:20 has a colon too, but the blanks in its
    // supposed name reject it here.
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) return;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
    fields_.push_back(HeaderField{std::string(name), std::string(value)});
    bytes_ += line.size();
    last_dropped_ = false;
}

void HeaderBlock::clear() {
    fields_.clear();
    bytes_ = 0;
    last_dropped_ = false;
}

std::optional<std::string_view> HeaderBlock::first(std::string_view name) const {
    for (const HeaderField& field : fields_) {
        if (equals_ignoring_case(field.name, name)) return trim_end(field.value);
    }
    return std::nullopt;
}
