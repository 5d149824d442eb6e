// Quoted-printable decoding of one body line, in place.
#pragma once

#include <cstddef>

// Reads `length` bytes of `buffer` and writes the decoded bytes from its start.
// "=XY" gives the byte of the two hexadecimal digits (either case; any other byte counts as
// the digit 0); "=X=" ends the escape after one digit and goes on at the second '='; an escape
// worth 0 writes nothing. An escape cut short by the end of the input reads its missing digits
// as 0 and never looks past `length`.
// Results: the number of bytes written.
std::size_t qp_decode(char* buffer, std::size_t length);
