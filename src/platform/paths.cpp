/*
 * Searches and builds paths purely as text, without asking the file system.
 */
#include "platform/paths.h"

namespace platform {

std::size_t last_path_separator(std::string_view path, std::size_t end) {
    std::size_t i = end < path.size() ? end : path.size();
    while (i > 0) {
        // Stepping down first leaves `end` itself out: in "a/b/c", end 3 gives 1.
        --i;
        if (is_path_separator(path[i])) return i;
    }
    return std::string_view::npos;
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    path += path_separator();
    path += name;
    return path;
}

}  // namespace platform
