// The header block of a message or of one of its parts, gathered line by line: folded lines
// joined to their field, names and values split. A pure parser of what any sender writes, kept
// within bounds whatever it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HeaderField {
    std::string name;   // as written, without the blanks before the colon
    std::string value;  // after the colon and its blanks; folded lines joined (line ends taken out)
};

class HeaderBlock {
public:
    // True when `line` can belong to a header block: a field ("Name: value", the name printable
    // ASCII up to the colon), a continuation (starts with a blank) or a mailbox "From " line.
    // Any other line ends the block: the body starts with it.
    static bool is_header_line(std::string_view line);

    // Adds one line, without its line end. A line that starts with a blank continues the field
    // before it; a line without a colon that continues nothing is not a field and is dropped.
    void add_line(std::string_view line);
    void clear();
    bool empty() const { return fields_.empty(); }
    const std::vector<HeaderField>& fields() const { return fields_; }
    // The value of the first field called `name` (letter case aside), trailing blanks taken off.
    std::optional<std::string_view> first(std::string_view name) const;

    // Bytes kept of one block, and the number of fields; what comes beyond is dropped.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMaxFields = 1000;

private:
    std::vector<HeaderField> fields_;
    std::size_t bytes_ = 0;
    bool last_dropped_ = false;  // the last field was over the limits: its continuations go too
};
