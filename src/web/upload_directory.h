// The private directories that hold the files uploaded by one request. Each request saves its
// files in a fresh directory of its own below the data directory, so that two requests that
// upload files of the same name at the same time never see each other's file.
#pragma once

#include <string>

// Creates a new directory, private to the running user, below `base` and remembers it for
// remove_upload_directories. Results: 1 and its path in `path`, 0 when it cannot be made.
int make_upload_directory(const std::string& base, std::string& path);

// Removes every remembered directory with the files in it: an upload serves the one request
// that brought it and is never kept, whether the request succeeded or failed. The entry point
// may call it after the run; it also runs once at program exit, so no directory is forgotten.
// Calling it again does nothing.
void remove_upload_directories();
