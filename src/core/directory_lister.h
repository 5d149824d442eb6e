// The names of the files that match a directory search pattern, for -dir:.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Searches for the entries matching `pattern` (a directory followed by a file mask,
// "dir\\*.txt", "dir/*.*", "*.dat") and gives the names of the files among them, without their
// directory part, in the order the system reported them. Directories ("." and ".." included)
// are left out; hidden files are listed. A pattern that matches nothing, or a search that
// cannot be made, gives no names.
std::vector<std::string> matching_file_names(std::string_view pattern);
