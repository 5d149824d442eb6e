#include "platform/file_streams.h"

#include "platform/files.h"

// Names are bytes to the system, and UTF-8 text is taken as it is.

namespace platform {

std::ifstream open_input_stream(const std::string& path, std::ios::openmode mode) {
    return std::ifstream(path, mode);
}

std::ofstream open_output_stream(const std::string& path, std::ios::openmode mode) {
    return std::ofstream(path, mode);
}

std::fstream open_stream(const std::string& path, std::ios::openmode mode) {
    return std::fstream(path, mode);
}

std::FILE* open_file(const char* path, const char* mode) {
    return path != nullptr ? std::fopen(path, mode) : nullptr;
}

std::FILE* open_scratch_file(const char* prefix) {
    std::string path;
    if (make_temp_file(nullptr, prefix, path) == 0) return nullptr;
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    // The open file stays readable and writable without its name.
    remove_file(path.c_str());
    return file;
}

}  // namespace platform
