// The configuration file zenmar.txt: page title, heading, colours, trailer and default host.
#pragma once

#include "web/run_options.h"

// Reads zenmar.txt from the working directory into `options` (the -title option's work).
void read_config_file(RunOptions& options);
