// The multipart writer: builds the multipart/mixed body of a message with attachments in a file
// (its length has to be announced before it is sent) and the lines that announce it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mime/message_data.h"
#include "mime/attachment_type.h"
#include "mime/qp_encode.h"
#include "core/base64.h"
#include "mime/message_writer.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace mime {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

void write_bytes(std::ostream& out, std::string_view bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write_text_part(std::ostream& out, const std::string& separator, const Message& message,
                     const WriteOptions& options) {
    write_bytes(out, separator);
    if (message.html)
        write_bytes(out, "Content-Type: text/html; charset=us-ascii\r\n"
                         "Content-Transfer-Encoding: 7bit\r\n");
    else if (options.map_8bit)
        write_bytes(out, "Content-Type: text/plain; charset=iso-8859-1\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n");
    else
        write_bytes(out, "Content-Type: text/plain; charset=us-ascii\r\n"
                         "Content-Transfer-Encoding: 7bit\r\n");
    write_bytes(out, "\r\n");
    if (!message.html && options.map_8bit)
        write_bytes(out, qp_encode(message.text.data(), message.text.size()));
    else
        write_bytes(out, message.text);
    write_bytes(out, "\r\n");
}

// The file's bytes, read in large blocks: the content does not depend on how the file is cut,
// and small blocks would cost a read and an encoder call per few hundred bytes.
void write_file_body(std::ostream& out, std::FILE* file, bool is_text, bool map_8bit,
                     Base64Encoder& base64) {
    std::vector<char> block(kFileBuffer);
    std::string encoded;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got > 0) {
            if (!is_text) {
                base64.write(block.data(), got);
            } else if (map_8bit) {
                encoded.clear();
                qp_encode_append(block.data(), got, encoded);
                write_bytes(out, encoded);
            } else {
                out.write(block.data(), static_cast<std::streamsize>(got));
            }
        }
        if (got < block.size()) break;
    }
}

void write_attachment_part(std::ostream& out, const std::string& separator, const std::string& path,
                           const WriteOptions& options, Base64Encoder& base64) {
    InputFile file(std::fopen(path.c_str(), "rb"));
    const std::string base = attachment_base_name(path.c_str());
    const char* type = options.binary ? "application/octet-stream" : attachment_type(base.c_str());
    const bool is_text = std::strncmp(type, "text/", 5) == 0;

    write_bytes(out, separator);
    write_bytes(out, "Content-Type: ");
    write_bytes(out, type);
    write_bytes(out, "; name=\"");
    write_bytes(out, base);
    write_bytes(out, "\"\r\n");
    if (!is_text)
        write_bytes(out, "Content-Transfer-Encoding: base64\r\n");
    else if (options.map_8bit)
        write_bytes(out, "Content-Transfer-Encoding: quoted-printable\r\n");
    else
        write_bytes(out, "Content-Transfer-Encoding: 7bit\r\n");
    write_bytes(out, "Content-Disposition: attachment; filename=\"");
    write_bytes(out, base);
    write_bytes(out, "\"\r\n\r\n");

    if (file) write_file_body(out, file.get(), is_text, options.map_8bit, base64);
    file.reset();
    if (!is_text) base64.finish();
    if (options.remove_attachments) platform::remove_file(path.c_str());
}

}  // namespace

int write_multipart_body(const std::string& temp_name, const Message& message,
                         const WriteOptions& options, std::string& announce) {
    const std::string boundary = "NEXT_PART_" + std::to_string(static_cast<long>(platform::now_seconds())) +
                                 "_" + std::to_string(static_cast<long>(platform::milliseconds_since_start()));

    std::vector<char> stream_buffer(kFileBuffer);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(stream_buffer.data(), static_cast<std::streamsize>(stream_buffer.size()));
    out.open(temp_name, std::ios::binary | std::ios::trunc);
    if (!out) return -1;

    const std::string separator = "\r\n--" + boundary + "\r\n";
    if (!message.text.empty() && message.text[0] != '\0')
        write_text_part(out, separator, message, options);
    Base64Encoder base64(out, 1);
    for (const std::string& path : message.attachments)
        write_attachment_part(out, separator, path, options, base64);

    write_bytes(out, "\r\n--");
    write_bytes(out, boundary);
    write_bytes(out, "--");
    out.flush();
    const std::streamoff body_length = out.tellp();
    const bool failed = !out || body_length < 0;
    out.close();
    if (failed || out.fail()) return -1;

    announce = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\nContent-Length: " +
               std::to_string(static_cast<long>(body_length)) + "\r\n\r\n";
    return 1;
}

}  // namespace mime
