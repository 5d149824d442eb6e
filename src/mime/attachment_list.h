// The list of files attached to a message, as the options, the web face and batch files add
// to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mime {

// Appends `path` when a file (or directory) of that name exists; else nothing.
void add_attachment(std::vector<std::string>& attachments, std::string_view path);

// The line that stops a send because one of `attachments` cannot go with the message
// ("Attachment not found: NAME", "Attachment cannot be read: NAME" for a directory or a file
// the user may not read), for the first such name; "" when every file can be read.
std::string attachment_problem(const std::vector<std::string>& attachments);

// Appends every file that a directory search pattern lists ("dir/*.pdf"). Each name is joined
// to the pattern's directory part, so that the file is found where the pattern found it. When
// that directory is not there, the pattern itself is appended (attachment_problem names it).
void add_directory_attachments(std::vector<std::string>& attachments, std::string_view pattern);

}  // namespace mime
