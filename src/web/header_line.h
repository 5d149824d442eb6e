// Header lines of the web face's responses: the policy lines every response carries right
// after its Content-Type line, the check of a redirect target, and the cleaning of values that
// come from a request.
#pragma once

#include <string>
#include <string_view>

// Written right after the "Content-Type" line of every response, each line ended by '\n'. The
// pages hold no scripts, plugins, frames or base links of their own and post their forms to
// this program only; a browser sends no address of a page elsewhere, guesses no other type
// than the one given, and keeps no copy of a mailbox page or a delivered file.
inline constexpr char kPolicyHeaderLines[] =
    "Content-Security-Policy: default-src 'none'; img-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'\n"
    "Referrer-Policy: no-referrer\n"
    "X-Content-Type-Options: nosniff\n"
    "Cache-Control: no-store\n";

// True when `target` (decoded) may follow "Location: ": a path of this program on the same
// site, "/cgi-bin/zenmar.exe" or "zenmar.exe", alone or followed by '?' and a query. No scheme,
// no host, no "//" and no '\' anywhere, no blank, control byte or line break.
bool is_own_redirect_target(std::string_view target);

// The text without CR, LF and 0 bytes: a value from a request written into a header line can
// then neither end that line nor start another one.
std::string single_header_line(std::string_view text);
