// The sanitiser of HTML mail: what a message's HTML may put into a mailbox page. The mail is
// parsed as a browser parses a page, and only what the allow-list names (web/html_allow_list.h)
// is written anew: kept elements with their allowed attributes, every text and every value
// escaped, links that open http, https and mailto addresses in a new window, pictures carried
// inside the mail. A picture on another server is never requested (the sender would learn
// that, and when, the mail was read): a short placeholder stands in its place. Nothing of the
// mail's own bytes is copied through; no form, field, script, style, frame, refresh or base
// link comes out, so the mail cannot reach into the page around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A mail with more tags than this (counted as '<' followed by a letter) is shown as its source
// text: parsing deeply nested markup takes time that grows with the square of the depth.
inline constexpr std::size_t kMaxSanitisedTags = 20000;

// The placeholder of a picture on another server, followed by ": " and its alternative text
// (when it has one) and "]".
inline constexpr char kBlockedImage[] = "[image blocked";

// Safe HTML for a table cell of a page, from the HTML text of a mail (UTF-8, or else taken as
// Windows-1252). The result is ASCII; characters beyond it are character references. No I/O.
std::string sanitise_html(std::string_view mail_html);
