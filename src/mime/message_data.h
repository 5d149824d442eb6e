// Pieces shared by the message writer and the multipart writer: the Date header line and the
// sizes they work with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes collected before one send on the connection.
constexpr std::size_t kSendCapacity = 256 * 1024;
// Block size of the file work of a multipart body: the pieces in which attachment files are
// read (whatever the client's buffer_size, which would make small reads of them).
constexpr std::size_t kFileBuffer = 256 * 1024;

// "Date: Fri, 16 Jan 1998 10:20:30 +0100\r\n" for the moment `seconds` (since 1970) in the local
// zone, the zone given as its real offset from UTC at that moment (daylight saving time and
// minutes included, e.g. +0530, -0330).
std::string date_header_line(std::int64_t seconds);

// A byte count as the clients' 32-bit `bytes_sent` holds it (the largest value when above).
std::int32_t clamp_byte_count(std::int64_t bytes);
