#include "web/upload_file.h"

#include <utility>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/temp_paths.h"

namespace {

// Stream buffer of a saved upload file: the data reaches the disk in blocks of this size.
constexpr std::size_t kSaveBufferSize = 64 * 1024;

bool is_replaced_character(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
    switch (c) {
    case ' ': case '$': case '%': case '&': case '*': case ':': case '<': case '>':
    case '?': case '[': case '\\': case ']': case '|': case '/':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string sanitize_upload_name(std::string_view client_name) {
    std::string name(client_name);
    for (char& c : name)
        if (is_replaced_character(c)) c = '_';
    // No ".." may survive, and "." alone would name the directory itself.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '.') continue;
        bool next_to_dot = (i > 0 && client_name[i - 1] == '.') ||
                           (i + 1 < client_name.size() && client_name[i + 1] == '.');
        if (next_to_dot) name[i] = '_';
    }
    if (name == ".") name = "_";
    return name;
}

UploadFile::UploadFile(std::string path) : path_(std::move(path)), file_(nullptr) {
    buffer_.resize(kSaveBufferSize);  // before the file opens: a failure here leaves nothing open
    file_ = platform::open_file(path_.c_str(), "wb");
    // Removed with its directory when the web server stops the request with a signal.
    if (file_ != nullptr) platform::track_temp_path(path_.c_str());
    if (file_ != nullptr) std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

UploadFile::~UploadFile() { close(); }

bool UploadFile::write(std::string_view data) {
    return data.empty() || std::fwrite(data.data(), 1, data.size(), file_) == data.size();
}

bool UploadFile::close() {
    if (file_ == nullptr) return true;
    bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
}

void UploadFile::discard() {
    close();
    platform::remove_file(path_.c_str());
}
