// The sender face: recipients from a list file, the checks, the message text, the connection,
// one message (or a batch) sent and reported, QUIT.
#pragma once

#include <string>

#include "send/send_job.h"

// Reads a recipient list file: one address per line (a CR before the line end is dropped,
// empty lines are skipped, the last line counts with or without a line end) appended to `to`
// with "," between entries. A file that cannot be opened adds nothing.
void append_recipient_file(const char* path, std::string& to);

// The message text read from a stream: every line followed by "\n" (a CR before a line end is
// dropped; a last line without a line end is taken as well).
std::string read_message_lines(std::istream& in);

// The sender face: one message or a batch over SMTP (NNTP for news), reported line by line.
// Results: the exit code (0 sent, 1 after a missing value or any failure).
int run_send(SendJob job);
