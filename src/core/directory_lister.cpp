/*
 * Runs one platform search and collects its non-directory entries.
 */
#include "core/directory_lister.h"

#include "platform/files.h"

std::vector<std::string> matching_file_names(std::string_view pattern) {
    std::vector<std::string> names;
    // A string_view need not end in a null byte; this copy gives c_str() one.
    const std::string text(pattern);
    platform::DirectorySearch search(text.c_str());
    platform::DirectoryEntry entry;
    while (search.next(entry) != 0) {
        if (!entry.is_directory) names.push_back(std::move(entry.name));
    }
    return names;
}
