#include "platform/file_streams.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/temp_paths.h"
#include "platform/win32/wide_text.h"

// A narrow name given to the C runtime is read in the ANSI code page, so every name goes to the
// wide forms (_wfopen, and the streams' wchar_t* opens) as UTF-16. A file that is open cannot
// lose its name on Windows: the scratch file is one the system deletes when it is closed
// (the "D" of _wfopen), which it also does when the process ends.

namespace platform {

std::ifstream open_input_stream(const std::string& path, std::ios::openmode mode) {
    return std::ifstream(win32::widen(path).c_str(), mode);
}

std::ofstream open_output_stream(const std::string& path, std::ios::openmode mode) {
    return std::ofstream(win32::widen(path).c_str(), mode);
}

std::fstream open_stream(const std::string& path, std::ios::openmode mode) {
    return std::fstream(win32::widen(path).c_str(), mode);
}

std::FILE* open_file(const char* path, const char* mode) {
    if (path == nullptr || *path == '\0') return nullptr;
    const std::wstring wide_mode = win32::widen(mode != nullptr ? mode : "");
    return ::_wfopen(win32::widen(path).c_str(), wide_mode.c_str());
}

std::FILE* open_scratch_file(const char* prefix) {
    std::string path;
    if (make_temp_file(nullptr, prefix, path) == 0) return nullptr;
    std::FILE* file = ::_wfopen(win32::widen(path).c_str(), L"w+bD");
    if (file == nullptr) {
        remove_file(path.c_str());
        return nullptr;
    }
    untrack_temp_path(path.c_str());  // the system removes it
    return file;
}

}  // namespace platform
