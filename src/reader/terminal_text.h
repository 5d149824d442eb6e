// Text from a message or a server made harmless for a terminal: a mail can carry control
// characters and escape sequences that would move the cursor, rewrite the screen or the window
// title, or answer back as typed input, when printed as they are.
#pragma once

#include <string>
#include <string_view>

// The mark shown in place of each control character.
inline constexpr char kControlMark = '?';

// `text` with every control character replaced by kControlMark: the bytes 0-31 except tab, line
// feed and a carriage return that ends a line before a line feed; DEL (127); the C1 controls
// U+0080-U+009F, written in UTF-8 (0xC2 0x80-0x9F, one mark for both bytes) or as single bytes
// 0x80-0x9F outside a UTF-8 sequence. Everything else, UTF-8 text and other 8-bit text
// included, stays as it is.
std::string terminal_safe_text(std::string_view text);
