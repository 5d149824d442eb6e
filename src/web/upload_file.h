// The server side of an uploaded file: the name it is saved under and the file that receives
// its data.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The server's name for a client file name (often a whole client path): every blank, control
// character and each of $ % & * : < > ? [ \ ] | / becomes '_', and so does every '.' next to
// another '.' and a name that is a single '.'. The result has no separator and no "..".
std::string sanitize_upload_name(std::string_view client_name);

// A file being written with an upload's data, in binary, replacing any file of its name. The
// data reaches the disk in large blocks however small the pieces written.
class UploadFile {
public:
    explicit UploadFile(std::string path);
    ~UploadFile();
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // Results: true when every byte was handed to the file.
    bool write(std::string_view data);
    // Results: true when the file was closed with all its data (or was not open).
    bool close();
    // Closes and deletes the file: an incomplete upload must not travel as an attachment.
    void discard();

private:
    std::string path_;
    std::FILE* file_;
    std::vector<char> buffer_;  // the stream's buffer, alive until the file is closed
};
