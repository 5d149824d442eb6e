// The two usage lines printed when the program is started without arguments.
#pragma once

#include <iosfwd>

extern const char* const usage_send_line;
extern const char* const usage_read_line;

// Writes both lines, each ended by a line end, send usage first.
void write_usage(std::ostream& out);
