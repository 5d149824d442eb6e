#include "core/directory_lister.h"

#include <cstring>

#include "platform/files.h"

DirectoryLister::DirectoryLister(const char* pattern) {
    platform::DirectorySearch search(pattern);
    platform::DirectoryEntry entry;
    while (search.next(entry) != 0) {
        if (entry.is_directory) continue;
        auto* name = new char[entry.name.size() + 1];
        std::memcpy(name, entry.name.c_str(), entry.name.size() + 1);
        names.push_back(name);
    }
}

DirectoryLister::~DirectoryLister() {
    // Names nobody asked for are still ours.
    char* name = nullptr;
    while (names.pop_front(name) != 0) delete[] name;
}

char* DirectoryLister::next_name() {
    char* name = nullptr;
    return names.pop_front(name) != 0 ? name : nullptr;
}
