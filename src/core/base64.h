// Base64 content transfer encoding (the MIME alphabet with '=' padding), as two streaming
// converters. Input arrives in pieces of any size; output goes to a stream the caller owns and
// keeps alive while the converter is used. Each converter holds one group and a small stack
// buffer at most, so any length of input passes through in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

class Base64Encoder {
public:
    // `line_breaks` set: CR LF after every 72 output characters (18 groups).
    Base64Encoder(std::ostream& out, std::int32_t line_breaks);

    // Adds one byte; the fourth character of a completed group goes out at once.
    void put(char byte);
    // The same as put for each of the `length` bytes, in order.
    void write(const char* data, std::size_t length);
    // Encodes a partial group with '=' padding, then ends the last line with CR LF if
    // anything was written on it (with or without line_breaks). Nothing is written after an
    // empty input. The encoder can be used again afterwards.
    void finish();

    std::int32_t line_breaks;
    std::int32_t pending = 0;      // bytes waiting in group, 0 to 3
    std::int32_t line_length = 0;  // characters written since the last line end
    unsigned char group[3] = {};
    std::ostream* out;

private:
    // Encodes group (pending bytes of it) into `dest`, followed by a line end when the line is
    // full; returns the number of characters stored (4, or 6 with CR LF).
    std::size_t encode_group(char* dest);
};

class Base64Decoder {
public:
    explicit Base64Decoder(std::ostream& out);

    // Adds one character; anything outside the alphabet ('=', CR, LF and blanks included) is
    // skipped. A group of four values goes out as three bytes at once.
    void put(char c);
    // The same as put for each of the `length` characters, in order.
    void write(const char* data, std::size_t length);
    // Writes the bytes that 1 to 3 leftover values give (missing values read as 0): one byte
    // for one or two values, two bytes for three.
    void finish();

    std::int32_t pending = 0;  // values waiting in sextets, 0 to 4
    unsigned char sextets[4] = {};
    std::ostream* out;

private:
    // Decodes sextets (pending values of it) into `dest`; returns the number of bytes stored.
    std::size_t decode_group(char* dest);
};
