// Header text as a reader shows it: encoded words ("=?charset?B?...?=" and "=?charset?Q?...?=")
// decoded, every charset converted to UTF-8, and nothing left that could break a line of the
// output. Pure functions of their input: they parse what any sender writes.
#pragma once

#include <string>
#include <string_view>

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// True for the charsets whose text is UTF-8 as it stands (none, ASCII, UTF-8).
bool is_utf8_charset(std::string_view charset);

// `bytes` in `charset` as UTF-8. An empty, ASCII or unknown charset: the bytes when they are
// valid UTF-8, else read as Windows-1252 (what unlabelled 8-bit mail nearly always is).
std::string text_to_utf8(std::string_view charset, std::string_view bytes);

// Every line end and NUL of `text` made a blank, so a value stays on its line. Other control
// characters stay: the output to a terminal filters them.
void blank_controls(std::string& text);

// A header value for display: encoded words decoded (the blanks between two of them dropped),
// the rest read by text_to_utf8 with no charset, line ends and NULs made blanks.
std::string decode_header_text(std::string_view value);
