// The command-line option loop: every argument after the program name, in order, compared
// with the option table; the first match is taken, arguments matching nothing are ignored.
#pragma once

#include "web/run_options.h"

// Reads argv[1..argc-1] into `options`.
void read_options(int argc, const char* const argv[], RunOptions& options);
