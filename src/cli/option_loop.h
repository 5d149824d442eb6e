// The command-line option loop: every argument after the program name, in order, compared
// with the option table; the first match is taken, arguments matching nothing are ignored.
#pragma once

#include "cli/run_settings.h"

// Reads argv[1..argc-1] into `settings`. `-a:` and `-dir:` add the names of existing files to
// settings.attachments, whatever their place among the options.
void read_options(int argc, const char* const argv[], RunSettings& settings);
