// Text of a case file with placeholders: "${name}" stands for a value fixed for the run (the
// server's port, the scratch directory, the system's data directory, ...), "${pct:name}" for that value with every byte
// percent-encoded, "${key:USER}" for the name of the web face's extraction directory of USER
// (written out as it is) at "${host}", and in expected output "${date24}", "${date-header}",
// "${boundary}", "${message-id}" and "${temp6}" stand for text of one precise shape (see
// tests/data/README.md). "$${" is a
// literal "${". An unknown name is an error of the case, never literal text.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cases {

// The values of one run by name ("port", "dir", "user", ...).
using Values = std::map<std::string, std::string>;

struct Piece {
    enum class Kind { literal, value, pattern };
    Kind kind = Kind::literal;
    std::string text;     // literal: the bytes; value, pattern: the name
    bool percent = false; // value: written percent-encoded
    bool key = false;     // value: the extraction key of ${host} and the user `text`
};

using Template = std::vector<Piece>;

// Splits `text` into pieces. Throws std::runtime_error naming an unknown or unclosed
// placeholder.
Template parse_template(std::string_view text);

// The text with every value placeholder replaced. Throws std::runtime_error for a pattern
// placeholder or a value not in `values` (for example "${port}" in a server script, written
// before the port is known).
std::string expand(std::string_view text, const Values& values);

// True when `actual` is the template's text exactly, each pattern standing for text of its
// shape ("${boundary}" for the same text at every place within one template).
bool matches(const Template& expected, const Values& values, std::string_view actual);

// A line-by-line comparison for a failure message: differing lines with two lines of context,
// "-" expected, "+" actual, bytes other than printable ASCII shown escaped (\r, \t, \xHH).
std::string describe_difference(std::string_view expected, const Values& values,
                                std::string_view actual);

}  // namespace cases
