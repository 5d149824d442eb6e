// Text that the mailbox pages show as page text: '&', '<' and '>' become "&amp;", "&lt;" and
// "&gt;", so a value or a message text from a mailbox can never add markup to the page.
// (Attribute values go through html_escape, which also escapes the double quote.)
#pragma once

#include <string>
#include <string_view>

#include "core/shared_string.h"

// The escaped text, built in one pass (the same as replacing '&' first, then '<', then '>').
std::string escape_markup(std::string_view text);
// The same for a value, all of its bytes walked.
std::string escape_markup(const SharedString& value);
