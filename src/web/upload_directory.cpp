#include "web/upload_directory.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Name prefix of the per-request directories.
constexpr char kUploadDirectoryPrefix[] = "zmup";

std::vector<std::string>& remembered() {
    static std::vector<std::string> directories;
    return directories;
}

void remove_at_exit() { remove_upload_directories(); }

// Deletes the files of an upload directory (it holds no directories: upload names have no
// separator). The names are collected first, so the listing never sees its own deletions.
void remove_files_in(const std::string& directory) {
    try {
        std::vector<std::string> paths;
        platform::DirectorySearch search(platform::join_path(directory, "*").c_str());
        for (platform::DirectoryEntry entry; search.next(entry) == 1;)
            if (!entry.is_directory) paths.push_back(platform::join_path(directory, entry.name));
        for (const std::string& path : paths) platform::remove_file(path.c_str());
    } catch (const std::bad_alloc&) {
        // Out of memory: the files stay; this also runs at exit, where nothing may throw.
    }
}

}  // namespace

int make_upload_directory(const std::string& base, std::string& path) {
    static bool exit_hook = false;
    std::vector<std::string>& directories = remembered();  // built before the hook is set
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(remove_at_exit);
    }
    std::string made;
    if (platform::make_temp_directory(base.c_str(), kUploadDirectoryPrefix, made) != 1) return 0;
    try {
        directories.push_back(made);
    } catch (const std::bad_alloc&) {
        // Not remembered: the directory simply stays.
    }
    path = made;
    return 1;
}

void remove_upload_directories() {
    std::vector<std::string>& directories = remembered();
    for (const std::string& directory : directories) {
        remove_files_in(directory);
        platform::remove_directory(directory.c_str());
    }
    directories.clear();
}
