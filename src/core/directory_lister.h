// DirectoryLister: the names of the files that match a directory search pattern, for -dir:.
#pragma once

#include "core/string_queue.h"

class DirectoryLister {
public:
    // Searches at once for the entries matching `pattern` (a directory followed by a file
    // mask, "dir\\*.txt", "dir/*.*", "*.dat"). Directories ("." and ".." included) are left
    // out; hidden files are listed. A pattern that matches nothing, or a search that cannot be
    // made, leaves the list empty.
    explicit DirectoryLister(const char* pattern);
    ~DirectoryLister();
    DirectoryLister(const DirectoryLister&) = delete;
    DirectoryLister& operator=(const DirectoryLister&) = delete;

    // Results: the next file name, without its directory part, in the order the system
    // reported it; a new char[] string that the caller frees with delete[]. Null when no
    // name is left.
    char* next_name();

    StringQueue names;
};
