// Header fields of outgoing messages: lines folded to fit the mail line limits, non-ASCII text
// as encoded words, display names and address lists written so that every reader parses them
// back, and MIME parameters quoted or split with charset and continuations when they must be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/address_list.h"

namespace mime {

// Longest line a header is folded to where it can be, and the longest any line may be (line
// ends not counted).
inline constexpr std::size_t kFoldWidth = 78;
inline constexpr std::size_t kMaxLine = 998;

// "Name: value" as one or more lines, each ended by CR LF: folded before a blank where the line
// would pass kFoldWidth, and broken with CR LF and a blank where a run without blanks would pass
// kMaxLine. CR and LF in `value` are dropped.
std::string header_line(std::string_view name, std::string_view value);

// `text` as base64 encoded words of at most 75 characters, separated by blanks; the charset is
// utf-8 for valid UTF-8 (and ASCII), else iso-8859-1. A UTF-8 sequence is never cut in two.
std::string encoded_words(std::string_view text);

// Free text (a subject): as it is when it is printable ASCII without "=?" and without a run
// too long for a line; else encoded words.
std::string unstructured_text(std::string_view text);

// A display name: atoms as they are, other ASCII as a quoted string, non-ASCII as encoded words.
std::string phrase_text(std::string_view text);

// A header value for a parsed address list: mailboxes and groups separated by ", ".
std::string address_list_text(const std::vector<AddressItem>& items);

// A MIME parameter with its leading "; ": attribute="value" (with '"' and '\\' escaped) for
// short printable ASCII values, else the charset form attribute*=utf-8''%XX.. split into
// numbered pieces (attribute*0*=, attribute*1*=, ...) when long.
std::string mime_parameter(std::string_view attribute, std::string_view value);

}  // namespace mime
