// MultipartBody: the multipart/mixed body of a message with attachments, planned before a byte
// of it is sent and then streamed to the connection. Its exact length goes in the header block,
// so the plan works it out without writing the body anywhere: a base64 part from the file's
// size, a quoted-printable part by one pass over the file that keeps no output, a 7bit part is
// the file itself. Each attachment file is opened once, by the plan, and read again from its
// start when its part is written; only a file that cannot be read twice (a pipe, a device) is
// copied first, to a temporary file that has no name while it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mime/message.h"

class DataSender;

namespace mime {

class MultipartBody {
public:
    // Plans the body of `message` (a text part when the text is not empty, one part per
    // attachment; a file that cannot be opened gets its header lines and no content). The
    // message and options must outlive the body.
    MultipartBody(const Message& message, const WriteOptions& options);
    ~MultipartBody();
    MultipartBody(const MultipartBody&) = delete;
    MultipartBody& operator=(const MultipartBody&) = delete;

    // "Content-Type: multipart/mixed; boundary=\"...\"", "Content-Length: <length()>" and the
    // empty line.
    const std::string& announce() const { return announce_; }
    // The body's length, before dot-stuffing.
    std::uint64_t length() const { return length_; }

    // Writes the body on `out` as message text (dot-stuffed); deletes each attachment after its
    // part when the options say so. Results: 1 written; -1 when a file no longer gave the
    // bytes planned (it changed meanwhile, or a read failed): what went out is then not the
    // body announced; -1 without writing anything when the plan could not copy an attachment
    // that is not a plain file (a pipe, a device).
    int write(DataSender& out);

    struct Part;

private:
    const Message& message_;
    const WriteOptions& options_;
    std::string separator_;
    std::string boundary_;
    std::vector<Part> parts_;
    std::vector<char> block_;
    std::string announce_;
    std::uint64_t length_ = 0;
    bool complete_ = true;  // false when an attachment that is not a plain file could not be copied
};

}  // namespace mime
