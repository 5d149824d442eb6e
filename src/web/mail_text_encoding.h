// The character encoding of an HTML mail on its way into a page. The parser reads UTF-8; a mail
// in another encoding is taken as Windows-1252 (a superset of Latin-1, as browsers read pages
// that name neither). The pages name no encoding either, so what the sanitiser writes is ASCII
// alone: every other character as a numeric character reference.
#pragma once

#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_utf8(std::string_view text);

// `text` itself when it is UTF-8; otherwise its bytes read as Windows-1252, in UTF-8 (the five
// bytes that encoding leaves unassigned stand for the C1 characters of the same number).
std::string as_utf8(std::string_view text);

// The UTF-8 `text` with every character above U+007F written as "&#N;" (N decimal); ASCII
// bytes unchanged. A byte that does not belong to a well-formed sequence becomes "&#65533;".
std::string with_character_references(std::string_view text);
