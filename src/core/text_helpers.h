// Text helpers shared by the send run, the mailbox pages and the web face: a syntax check
// for a bare address, the display name of an address field, HTML escaping, and query string
// encoding and decoding. None changes its argument; each output is built in one pass.
#pragma once

#include <string>
#include <string_view>

// The value up to its first 0 byte: header values, page values and the values a row shows end
// there, as they always have; texts are taken whole.
std::string_view up_to_nul(std::string_view value);

// 1 when `text` is a bare address: a non-empty local part (everything before the first '@')
// without blank or comma, the '@', then after any white space a non-empty domain (the next
// run of non-white-space characters) that holds a '.' and no comma. Text behind white space
// after the domain is not looked at. 0 otherwise, and for a null pointer.
// Parts of any length are checked whole.
int is_valid_address(const char* text);

// The name in an address field: the text before the first '<' if there is one; otherwise the
// text between the first '(' and the next ')' (or the end); otherwise "". Trailing blanks are
// dropped; leading blanks and quotation marks stay. Names of any length are kept whole, and
// every byte of the field is looked at, 0 bytes included.
std::string display_name(std::string_view field);

// The text with '"' as "&quot;", '&' as "&amp;", '<' as "&lt;" and '>' as "&gt;"; every other
// byte (apostrophe, 0 and bytes above 127 included) unchanged.
std::string html_escape(std::string_view text);

// Page text: '&', '<' and '>' become "&amp;", "&lt;" and "&gt;" (the double quote stays), so a
// value or a message text from a mailbox can never add markup to a page.
std::string escape_markup(std::string_view text);

// Percent-encoding with two uppercase hexadecimal digits ("%2B"). With `encode_all` off only
// the blank, '&', '+', '<' and '>' are encoded (for mailto links); with it on every byte is
// (for values carried in a query; the output is then three times as long as the input).
std::string url_encode(std::string_view text, bool encode_all);

// The value of a hexadecimal digit of either case, or -1.
int hex_value(char c);

// Query decoding: '+' gives a blank; '%' followed by two characters of which the first is a
// hexadecimal digit gives the byte they spell (either case; a second character that is not a
// hexadecimal digit leaves the value of the first alone, "%4g" giving byte 4) and both
// characters are consumed. A '%' with fewer than two characters behind it, or whose next
// character is not a hexadecimal digit, is kept as a literal '%' and the walk goes on with the
// next character ("%zz" stays "%zz", "ab%" stays "ab%"). Nothing beyond the text is read.
// A decoded 0 byte is kept like any other byte.
std::string url_decode(std::string_view text);
