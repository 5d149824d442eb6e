#include "platform/paths.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/wide_text.h"

// Built paths use '\', and '/' separates as well when a path is read. The data directory is
// "c:\temp", and the command line's extraction tree lies in it too: Windows names no per-user
// runtime directory, and the tree stays where the program has always put it.

namespace platform {

char path_separator() { return '\\'; }

bool is_path_separator(char c) { return c == '\\' || c == '/'; }

// A drive path ("c:\", "c:/") or a network one ("\\server\share").
bool is_absolute_path(std::string_view path) {
    if (path.size() >= 3) {
        const char d = path[0];
        if (((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) && path[1] == ':' &&
            is_path_separator(path[2]))
            return true;
    }
    return path.size() >= 2 && is_path_separator(path[0]) && is_path_separator(path[1]);
}

const char* default_data_directory() { return "c:\\temp"; }

const char* user_runtime_directory() { return nullptr; }

const char* user_home_directory() { return nullptr; }

int current_directory(std::string& path) {
    wchar_t* text = ::_wgetcwd(nullptr, 0);
    if (text == nullptr) return errno != 0 ? errno : ENOENT;
    path = win32::narrow(text);
    std::free(text);
    return 0;
}

}  // namespace platform
