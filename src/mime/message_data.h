// Pieces shared by the message writer (MailClient::write_message) and the multipart writer
// (MailClient::write_multipart): the Date header line, the copy of a built body file onto the
// connection, and the sizes they work with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DataSender;

// Bytes collected before one send on the connection.
constexpr std::size_t kSendCapacity = 256 * 1024;
// Block size of the file work of a multipart body: the buffer of the stream that builds it,
// the pieces in which attachment files are read and in which the body is copied to the
// connection (whatever the client's buffer_size, which would make small reads of it).
constexpr std::size_t kFileBuffer = 256 * 1024;

// "Date: Fri, 16 Jan 1998 10:20:30 +0100\r\n" for the moment `seconds` (since 1970) in the local
// zone, the zone given as its real offset from UTC at that moment (daylight saving time and
// minutes included, e.g. +0530, -0330).
std::string date_header_line(std::int64_t seconds);

// Copies the file at `path` (binary) into `out` as message text (dot-stuffed), reading it in
// pieces of `chunk` bytes; `bytes` grows by the number of file bytes copied.
// Results: 1 copied, -1 when the file cannot be opened or read.
int copy_file_data(DataSender& out, const char* path, std::size_t chunk, std::int64_t& bytes);

// A byte count as the clients' 32-bit `bytes_sent` holds it (the largest value when above).
std::int32_t clamp_byte_count(std::int64_t bytes);
