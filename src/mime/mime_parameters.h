// Structured MIME header values (Content-Type, Content-Disposition): the leading value and its
// parameters, with quoted strings, comments and parameter value continuations and charsets
// understood. Pure functions of what any sender writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct StructuredValue {
    std::string value;  // the leading word ("text/plain", "attachment"), as written
    // Parameters in their order: names in lower case, values with quotes and escapes taken out.
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Splits `field` ("text/plain; charset=\"utf-8\" (comment); name=a.txt"). Never fails: what
// cannot be read is left out.
StructuredValue parse_structured_value(std::string_view field);

// The parameter `name` (lower case) as UTF-8 text: its continuations ("name*0", "name*1*", ...)
// joined in order, percent-encoded sections and the charset of "name*" forms applied, encoded
// words in a plain value decoded. The extended form wins over a plain one. None when absent.
std::optional<std::string> parameter_text(const StructuredValue& value, std::string_view name);

// The parameter `name` as written (no charset work), for values such as boundary and charset.
std::optional<std::string> parameter_raw(const StructuredValue& value, std::string_view name);
