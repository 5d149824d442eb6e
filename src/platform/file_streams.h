// Files opened by name through the standard C and C++ streams. Names are UTF-8 text (see
// paths.h); these functions hand a name to the system in the form its calls take, so a name
// beyond ASCII opens the same file as the platform's other file calls. The modes are those of
// the streams and of fopen: only std::ios::binary (or "b") keeps every byte as it is where the
// system has text files of its own line ends.
// The implementations live in posix/file_streams.cpp and win32/file_streams.cpp.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace platform {

// The file `path` opened as the stream's constructor would open it with `mode` (std::ios::in
// or std::ios::out added as the stream adds it). Check the stream to know whether it opened.
std::ifstream open_input_stream(const std::string& path,
                                std::ios::openmode mode = std::ios::in);
std::ofstream open_output_stream(const std::string& path,
                                 std::ios::openmode mode = std::ios::out);
std::fstream open_stream(const std::string& path, std::ios::openmode mode);

// The file `path` opened as fopen opens it with `mode` ("rb", "wb", "w+b", ...).
// Results: the open file, null when it cannot be opened.
std::FILE* open_file(const char* path, const char* mode);

// A new, empty private file for reading and writing ("w+b") in the system's temporary directory
// that the system removes by itself: nothing of it stays once it is closed or the process ends,
// however the run ends. Results: the open file, null when it cannot be made.
std::FILE* open_scratch_file(const char* prefix);

}  // namespace platform
