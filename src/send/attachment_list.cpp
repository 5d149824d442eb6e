/*
 * Builds a list of attachment paths, where the pattern variant passes each listed name through the
 * same existence check as a single path.
 */
#include "send/attachment_list.h"

#include "core/directory_lister.h"
#include "platform/files.h"

void add_attachment(std::vector<std::string>& list, const std::string& path) {
    platform::FileStatus status;
    if (platform::file_status(path.c_str(), status) != 1) return;
    list.push_back(path);
}

void add_directory_attachments(std::vector<std::string>& list, const std::string& pattern) {
    std::string directory = pattern;
    std::size_t cut = directory.find_last_of("/\\");
    directory = cut == std::string::npos ? std::string() : directory.substr(0, cut + 1);
    DirectoryLister lister(pattern.c_str());
    while (char* name = lister.next_name()) {
        add_attachment(list, directory + name);
        delete[] name;
    }
}
