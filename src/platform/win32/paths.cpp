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

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, letter case aside: opening such a name,
// whatever extension follows it, opens the device.
bool is_device_name(std::string_view stem) {
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    std::string name;
    for (char c : stem) name += lower(c);
    if (name == "con" || name == "prn" || name == "aux" || name == "nul") return true;
    return name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
           name[3] >= '1' && name[3] <= '9';
}

}  // namespace

std::string storable_file_name(std::string_view name) {
    std::string stored;
    for (char c : name)
        stored += std::string_view("<>:\"|?*").find(c) == std::string_view::npos ? c : '_';
    while (!stored.empty() && (stored.back() == '.' || stored.back() == ' ')) stored.pop_back();
    if (is_device_name(std::string_view(stored).substr(0, stored.find('.'))))
        stored.insert(0, 1, '_');
    return stored;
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
