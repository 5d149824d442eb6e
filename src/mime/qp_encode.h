// Quoted-printable encoding of message texts, in the narrow form the sender uses:
// every byte above 127 and every '.' and '=' becomes '=' and two upper-case hexadecimal digits
// ("=E9", "=2E", "=3D"); every other byte, line ends and control characters included, is kept.
// No line is broken and no soft line break is added, so the output is at most three times
// the input length. A text encoded this way holds no '.' at all.
#pragma once

#include <cstddef>
#include <string>

// Encodes `length` bytes at `text` (null reads as empty) and returns the encoded bytes;
// the result's size() is the encoded length.
std::string qp_encode(const char* text, std::size_t length);

// The length that qp_encode gives for these bytes, without encoding them.
std::size_t qp_encoded_length(const char* text, std::size_t length);

// Appends the encoding of `length` bytes at `text` to `out` (for streaming in pieces: the
// encoding keeps no state between pieces).
void qp_encode_append(const char* text, std::size_t length, std::string& out);
