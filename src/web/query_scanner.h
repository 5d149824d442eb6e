// The query of a web request: joined from the arguments the web server passes, its separators
// turned into blanks, and split into items, each an option that begins with '-'. Names and
// values of any length are kept whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One option as the scanner reads it at the '-' of an item: the name and the raw value (not
// decoded).
struct QueryOption {
    std::string name;
    std::string value;
};

// argv[1], then "+" and each further argument: a web server splits a query without '=' at
// its '+' signs, and joining restores it (the '+' later decode to blanks). "" when argc < 2.
std::string join_query(int argc, const char* const argv[]);

// Every '&' and '?' becomes a blank, every '=' a ':' ("&-to=x" reads like "&-to:x").
void separate_query(std::string& query);

// Whether a '-' at `at` begins an item: the first item comes right after the first four
// characters (the "-cgi") or after the ':' that follows them; every later one follows a blank
// (a separator). Any other '-' stands inside a value and belongs to it ("-s:re-send").
bool starts_an_item(std::string_view query, std::size_t at);

// The options of a separated query, in order, one at each '-' that begins an item:
//   name  = the run from the '-' of characters other than ':', '\\' and blank;
//   then one character (normally the ':') is skipped;
//   value = the following run of characters other than '\\' and blank (empty at the end).
// Linear in the length of the query.
std::vector<QueryOption> scan_query(std::string_view query);

// Copy rules of the option values:
// word: the value's first run of characters other than white space ("" when there is none).
std::string word_copy(std::string_view value);
// quoted: after a leading double quote, the text up to the next one; otherwise the text up to
// the first double quote; the end of the value ends it as well.
std::string quoted_copy(std::string_view value);
// list: one leading double quote skipped, every other double quote dropped.
std::string list_copy(std::string_view value);
