// The attachment list of a message being composed: paths of files that exist when they are
// named, in the order they were named.
#pragma once

#include <string>
#include <vector>

// Appends `path` when a file of that name exists; else nothing.
void add_attachment(std::vector<std::string>& list, const std::string& path);

// Appends every file that a -dir: pattern ("dir/*.pdf") lists. Each name is joined to the
// pattern's directory part, so that the file is found where the pattern found it.
void add_directory_attachments(std::vector<std::string>& list, const std::string& pattern);
