#include "platform/paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

// Built paths use '/'; the data directory is "/tmp". The user's extraction tree lives in the
// runtime directory the session manager gives (XDG_RUNTIME_DIR) or in the home directory.

namespace platform {

char path_separator() { return '/'; }

bool is_path_separator(char c) { return c == '/'; }

bool is_absolute_path(std::string_view path) { return path.starts_with('/'); }

std::string storable_file_name(std::string_view name) { return std::string(name); }

const char* default_data_directory() { return "/tmp"; }

const char* user_runtime_directory() { return ::getenv("XDG_RUNTIME_DIR"); }

const char* user_home_directory() { return ::getenv("HOME"); }

int current_directory(std::string& path) {
    char* text = ::getcwd(nullptr, 0);
    if (text == nullptr) return errno != 0 ? errno : ENOENT;
    path = text;
    ::free(text);
    return 0;
}

}  // namespace platform
