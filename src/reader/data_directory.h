// The data directory of a run: uploads, paths named by web requests and the reader's
// extraction tree lie below it. the system's default
// (platform/paths.h) unless the web intake set it from ZENMAR_PATH.
#pragma once

#include <string>

const std::string& data_directory();
void set_data_directory(const std::string& directory);
