// The command-line option loop: every argument after the program name, in order, compared
// with the option table; the first match is taken, arguments matching nothing are left alone
// (the program warns of them: option_warnings.h).
#pragma once

#include <string_view>
#include <vector>

#include "web/run_options.h"

// Reads argv[1..argc-1] into `options`.
void read_options(int argc, const char* const argv[], RunOptions& options);

// True when `arg` matches a row of the option table (whatever the options read before it).
bool is_command_line_option(std::string_view arg);

// The names of the option table, each once, in table order ("-host:", ..., "-v", ...).
std::vector<std::string_view> command_line_option_names();

// True when `arg` begins with the name of an option of the table that reads a number.
bool is_number_option(std::string_view arg);
