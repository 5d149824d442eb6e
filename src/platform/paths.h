// Paths as the program builds them: UTF-8 text with the system's separator between a directory
// and a name, and the places the program keeps its files in when nothing else names one.
// The system-independent helpers are in paths.cpp; the rest in posix/paths.cpp and
// win32/paths.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The separator put between a directory and a name in a built path ('/' or '\\').
char path_separator();

// True when `c` separates the components of a path (a system may take more than one).
bool is_path_separator(char c);

// The position of the last separator in `path` before the position `end`, or npos.
std::size_t last_path_separator(std::string_view path, std::size_t end = std::string_view::npos);

// `directory`, the separator and `name`; `directory` is used as it is, even when it ends with
// a separator already.
std::string join_path(std::string_view directory, std::string_view name);

// True when `path` names the same entry whatever the current directory is.
bool is_absolute_path(std::string_view path);

// `name`, a single entry name without separators, changed where the system could not store it
// as the plain file it reads as: unchanged where every such name is storable (POSIX); on
// Windows each of < > : " | ? * becomes '_' (':' would name a stream of another file), dots and
// blanks at its end go, and a device name (CON, NUL, COM1, ... before the first dot, letter case
// aside) gets a leading '_'. The result may be empty.
std::string storable_file_name(std::string_view name);

// The data directory of a run that is given none: uploads, extracted attachments and the web
// face's sessions lie below it.
const char* default_data_directory();

// The directories of the running user that its own extraction tree may live in, each null when
// the system or the environment gives none: a runtime directory that only this user may use,
// and the home directory.
const char* user_runtime_directory();
const char* user_home_directory();

// The process's current directory. Results: 0 and the path in `path`; else the system's error
// number (`path` untouched).
int current_directory(std::string& path);

}  // namespace platform
