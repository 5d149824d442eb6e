#include "mime/attachment_list.h"

#include "core/directory_lister.h"
#include "core/readable_file.h"
#include "platform/files.h"

namespace mime {

void add_attachment(std::vector<std::string>& attachments, std::string_view path) {
    std::string name(path);
    platform::FileStatus status;
    if (platform::file_status(name.c_str(), status) == 1) attachments.push_back(std::move(name));
}

std::string attachment_problem(const std::vector<std::string>& attachments) {
    for (const std::string& name : attachments)
        if (std::string line = file_problem_line("Attachment", name); !line.empty()) return line;
    return std::string();
}

void add_directory_attachments(std::vector<std::string>& attachments, std::string_view pattern) {
    const std::string text(pattern);
    const std::size_t cut = text.find_last_of("/\\");
    const std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    // A directory that is not there is kept as a name that cannot be attached, so the run says
    // so before it sends; a directory where nothing matches adds nothing.
    platform::FileStatus status;
    if (!directory.empty() &&
        (platform::file_status(directory.c_str(), status) != 1 || !status.is_directory)) {
        attachments.push_back(text);
        return;
    }
    for (const std::string& name : matching_file_names(text)) add_attachment(attachments, directory + name);
}

}  // namespace mime
