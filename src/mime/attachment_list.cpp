#include "mime/attachment_list.h"

#include "core/directory_lister.h"
#include "platform/files.h"

namespace mime {

void add_attachment(std::vector<std::string>& attachments, std::string_view path) {
    std::string name(path);
    platform::FileStatus status;
    if (platform::file_status(name.c_str(), status) == 1) attachments.push_back(std::move(name));
}

void add_directory_attachments(std::vector<std::string>& attachments, std::string_view pattern) {
    const std::string text(pattern);
    const std::size_t cut = text.find_last_of("/\\");
    const std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    for (const std::string& name : matching_file_names(text)) add_attachment(attachments, directory + name);
}

}  // namespace mime
