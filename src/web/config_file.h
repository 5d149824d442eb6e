// The configuration file zenmar.txt: page title, heading, colours, trailer, default host and
// upload limit.
#pragma once

#include <cstdint>

#include "web/run_options.h"

// Reads zenmar.txt from the working directory into `options` (the -title option's work).
void read_config_file(RunOptions& options);

// The upload limit that zenmar.txt sets (kDefaultUploadLimit when it sets none), whether or not
// the request asked for the file's look with -title; nothing else of the file is taken.
std::uint64_t configured_upload_limit();

// The idle time of a web session that zenmar.txt sets (kDefaultSessionIdleMinutes when it sets
// none), in minutes; nothing else of the file is taken.
std::int64_t configured_session_idle_minutes();
