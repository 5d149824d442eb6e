// The configuration file zenmar.txt: page title, heading, colours, trailer, default host, upload
// limit, the hosts the site serves and the lifetime of extracted attachments.
#pragma once

#include <cstdint>

#include "web/run_options.h"

// Reads zenmar.txt from the working directory into `options` (the -title option's work).
void read_config_file(RunOptions& options);

// The upload limit that zenmar.txt sets (kDefaultUploadLimit when it sets none), whether or not
// the request asked for the file's look with -title; nothing else of the file is taken.
std::uint64_t configured_upload_limit();

// What zenmar.txt says of the whole site, read for every web request. A file without HOST lines
// (or no file) gives the one host "localhost", so the list is never empty and its last entry is
// the default host of a request.
SiteSettings read_site_settings();
