#include "web/upload_directory.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "platform/files.h"

namespace {

// Name prefix of the per-request directories.
constexpr char kUploadDirectoryPrefix[] = "zmup";

std::vector<std::string>& remembered() {
    static std::vector<std::string> directories;
    return directories;
}

void remove_at_exit() { remove_upload_directories(); }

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
    for (const std::string& directory : directories) platform::remove_directory(directory.c_str());
    directories.clear();
}
