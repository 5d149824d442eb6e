// The configuration file zenmar.txt: page title, heading, colours, trailer and default host.
#pragma once

#include "cli/run_settings.h"

// Reads zenmar.txt from the working directory into `settings` (the -title option's work).
void read_config_file(RunSettings& settings);
