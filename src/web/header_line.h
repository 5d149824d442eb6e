// Header lines of the web face's responses: the content security line every response carries
// right after its Content-Type line, and the cleaning of values that come from a request.
#pragma once

#include <string>
#include <string_view>

// Written right after the "Content-Type" line of every response: the pages hold no scripts,
// plugins or base links of their own, so a browser runs none that a message or a request
// smuggled into a page or a delivered file.
inline constexpr char kContentSecurityPolicyLine[] =
    "Content-Security-Policy: script-src 'none'; object-src 'none'; base-uri 'none'";

// The text without CR, LF and 0 bytes: a value from a request written into a header line can
// then neither end that line nor start another one.
std::string single_header_line(std::string_view text);
