/*
 * Works out where a user's attachments go and opens that directory one level at a time. The path
 * functions only build strings and touch no tree directory; the walk then opens or creates root
 * and entry, each through its parent's handle. Writing and mere testing share this walk, so both
 * apply the same privacy rules.
 */
#include "reader/extraction_tree.h"

#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/paths.h"
#include "reader/data_directory.h"

namespace {

bool has_separator_or_nul(std::string_view text) {
    // The explicit length 3 keeps the 0 byte in the search set; a view made from the bare literal
    // would end before it.
    return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

// A directory that ends with a separator takes no second one.
std::string joined(std::string_view directory, std::string_view name) {
    if (!directory.empty() && platform::is_path_separator(directory.back()))
        return std::string(directory) + std::string(name);
    return platform::join_path(directory, name);
}

std::string refusal_of(const std::string& directory) {
    return "Refused: " + directory + " is not a private directory of this user";
}

}  // namespace

bool is_safe_user_name(std::string_view user) { return !has_separator_or_nul(user); }

bool is_safe_file_name(std::string_view text) {
    return !text.empty() && text.find("..") == std::string_view::npos && !has_separator_or_nul(text);
}

std::string extraction_root() { return platform::join_path(data_directory(), kExtractionRoot); }

std::string choose_console_root(std::string_view runtime_dir, bool runtime_dir_usable,
                                std::string_view home) {
    // A relative runtime directory is passed over even when usable, since its meaning would change
    // with the current directory.
    if (runtime_dir_usable && platform::is_absolute_path(runtime_dir))
        return joined(runtime_dir, kExtractionRoot);
    if (platform::is_absolute_path(home)) return joined(home, kHomeExtractionRoot);
    return extraction_root();
}

std::string console_extraction_root() {
    const char* runtime = platform::user_runtime_directory();
    const char* home = platform::user_home_directory();
    const std::string runtime_dir = runtime != nullptr ? runtime : "";
    // The emptiness test comes first, so an unset variable never leads to opening an empty path.
    const bool usable = !runtime_dir.empty() &&
                        platform::DirectoryHandle::open(runtime_dir).is_private();
    return choose_console_root(runtime_dir, usable, home != nullptr ? home : "");
}

bool console_extraction_directory(std::string_view user, std::string& path) {
    // Any ".." refuses the name, even inside it as in "a..b", which is_safe_user_name alone lets
    // through.
    if (!is_safe_user_name(user) || user.find("..") != std::string_view::npos) return false;
    path = platform::join_path(console_extraction_root(), "~" + std::string(user));
    return true;
}

namespace {

// The walk of open_tree_directory; missing directories are made only when `create` is set.
TreeDirectory walk_tree(const std::string& path, bool create) {
    TreeDirectory result;
    const std::size_t entry_cut = platform::last_path_separator(path);
    const std::size_t root_cut = entry_cut == std::string::npos || entry_cut == 0
                                     ? std::string::npos
                                     : platform::last_path_separator(path, entry_cut);
    // Fewer than two usable separators leave no base to start from, so "a/b" and "/b" are refused
    // before anything is opened or made.
    if (root_cut == std::string::npos) {
        result.refusal = refusal_of(path);
        return result;
    }
    const std::string root = path.substr(0, entry_cut);
    // A root directly under "/" has root_cut 0, where a plain substr would give an empty base; one
    // character is kept instead. For /run/u/zenmar.tmp/~ann the cuts are 17 and 6: base /run/u,
    // root zenmar.tmp, entry ~ann.
    const platform::DirectoryHandle base =
        platform::DirectoryHandle::open(path.substr(0, root_cut == 0 ? 1 : root_cut));
    const platform::DirectoryHandle root_handle =
        base.open_child(std::string_view(root).substr(root_cut + 1), create);
    // The root must pass before the entry is opened, or an entry could be created inside a
    // directory that others control.
    if (!root_handle.is_private()) {
        result.refusal = refusal_of(root);
        return result;
    }
    platform::DirectoryHandle entry =
        root_handle.open_child(std::string_view(path).substr(entry_cut + 1), create);
    if (!entry.is_private()) {
        result.refusal = refusal_of(path);
        return result;
    }
    result.handle = std::move(entry);
    return result;
}

}  // namespace

TreeDirectory open_tree_directory(const std::string& path) { return walk_tree(path, true); }

bool is_private_tree_directory(const std::string& path) {
    // An open handle means yes, because walk_tree hands one over only after both directories have
    // passed.
    return walk_tree(path, false).handle.is_open();
}
