// Recipient list files (-tolist:) and message texts read from a stream.
#pragma once

#include <iosfwd>
#include <string>

// Reads a recipient list file: one address per line (a CR before the line end is dropped,
// empty lines are skipped, the last line counts with or without a line end) appended to `list`
// with "," between entries. A file that cannot be opened adds nothing.
void append_recipient_file(const std::string& path, std::string& list);

// The message text read from a stream: every line followed by "\n" (a CR before a line end is
// dropped; a last line without a line end is taken as well).
std::string read_message_lines(std::istream& in);
