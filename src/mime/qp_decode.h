// Quoted-printable decoding of one body line, in place.
#pragma once

#include <cstddef>

// Reads `length` bytes of `buffer` and writes the decoded bytes from its start.
// "=XY" gives the byte of the two hexadecimal digits (either case), "=00" a 0 byte. '=' followed only by blanks up to the line feed or the end is a soft line break:
// nothing is written and the line feed is taken. Any other '=' (a bad or missing digit, as
// "=od", "=UT", "=4=") is no escape and stays as written. Nothing past `length` is read.
// Results: the number of bytes written.
std::size_t qp_decode(char* buffer, std::size_t length);
