#include "reader/extraction_tree.h"

#include <string_view>

#include "platform/files.h"
#include "reader/data_directory.h"

namespace {

bool has_separator_or_nul(std::string_view text) {
    return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

}  // namespace

bool is_safe_user_name(std::string_view user) { return !has_separator_or_nul(user); }

bool is_safe_file_name(std::string_view text) {
    return !text.empty() && text.find("..") == std::string_view::npos && !has_separator_or_nul(text);
}

std::string extraction_root() { return data_directory() + "/" + kExtractionRoot; }

bool extraction_directory(std::string_view user, std::string& path) {
    if (!is_safe_user_name(user)) return false;
    path = extraction_root() + "/~" + std::string(user);
    return true;
}

bool prepare_tree_directory(const std::string& path) {
    platform::make_private_directory(extraction_root().c_str());
    // The directory itself must be ours: never write through a planted link.
    return platform::make_private_directory(path.c_str()) == 1;
}

bool prepare_extraction_directory(std::string_view user, std::string& path) {
    if (user.find("..") != std::string_view::npos) return false;
    if (!extraction_directory(user, path)) return false;
    return prepare_tree_directory(path);
}
