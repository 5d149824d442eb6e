// The multipart writer of the sending clients: builds the multipart/mixed body of a message
// with attachments in a file (its length has to be announced before it is sent), then sends
// the Content-Type and Content-Length lines that announce it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "compose/message_data.h"
#include "compose/attachment_type.h"
#include "compose/qp_encode.h"
#include "core/base64.h"
#include "core/string_queue.h"
#include "net/mail_client.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// unique_ptr skips the deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Stops at the first 0 byte, so it suits literals and names; encoded data goes through
// write_bytes.
void write_text(std::ostream& out, const char* text) {
    out.write(text, static_cast<std::streamsize>(std::strlen(text)));
}

void write_bytes(std::ostream& out, const std::string& bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Returns 1 with `announce` filled, or -1 with it untouched. The file stays on disk either way:
// write_message copies it after success and removes it in both cases.
int MailClient::write_multipart(const char* temp_name, const char* text, std::int32_t length,
                                std::int32_t html, std::string& announce) {
    char boundary[256];
    // Seconds and milliseconds since start make the name, such as NEXT_PART_1700000000_42. The
    // separators, the closing line and the announced header must all carry this same string.
    std::snprintf(boundary, sizeof boundary, "NEXT_PART_%ld_%ld",
                  static_cast<long>(platform::now_seconds()),
                  static_cast<long>(platform::milliseconds_since_start()));

    // Declared before the stream so that it outlives it: the stream may still write from this
    // buffer when it is destroyed. It is set before open, since a standard library may ignore it
    // on an open file.
    std::vector<char> stream_buffer(kFileBuffer);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(stream_buffer.data(), static_cast<std::streamsize>(stream_buffer.size()));
    out.open(temp_name, std::ios::binary | std::ios::trunc);
    if (!out) return -1;

    // The leading CR LF belongs to the delimiter, so an attachment's data needs no line end of its
    // own.
    const std::string separator = std::string("\r\n--") + boundary + "\r\n";

    // The text part.
    if (text != nullptr && length > 0 && text[0] != '\0') {
        write_bytes(out, separator);
        // Has to agree with the transfer encoding named in the part's header below; HTML text goes
        // out as it stands.
        const bool encode = html == 0 && map_8bit != 0;
        if (html != 0)
            write_text(out, "Content-Type: text/html; charset=us-ascii\r\n"
                            "Content-Transfer-Encoding: 7bit\r\n");
        else if (map_8bit != 0)
            write_text(out, "Content-Type: text/plain; charset=iso-8859-1\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n");
        else
            write_text(out, "Content-Type: text/plain; charset=us-ascii\r\n"
                            "Content-Transfer-Encoding: 7bit\r\n");
        write_text(out, "\r\n");
        if (encode)
            write_bytes(out, qp_encode(text, static_cast<std::size_t>(length)));
        else
            out.write(text, length);
        write_text(out, "\r\n");
    }

    // One part per attachment, each file read in large blocks: the content does not depend on
    // how the file is cut, and blocks of buffer_size (512 bytes by default) would cost a read
    // and an encoder call per few hundred bytes.
    std::vector<char> block(kFileBuffer);
    std::string encoded;
    Base64Encoder base64(out, 1);
    StringQueueCursor cursor(attachments);
    char* name = nullptr;
    for (int more = cursor.first(name); more != 0; more = cursor.next(name)) {
        if (name == nullptr) continue;
        InputFile file(std::fopen(name, "rb"));

        const std::string base = attachment_base_name(name);
        // With binary set, even a .txt file becomes application/octet-stream, hence not text, and
        // is sent as base64.
        const char* type = binary != 0 ? "application/octet-stream" : attachment_type(base.c_str());
        // Chooses both the encoding named in the header and the one applied to the data, so the
        // two cannot differ.
        const bool is_text = std::strncmp(type, "text/", 5) == 0;

        write_bytes(out, separator);
        write_text(out, "Content-Type: ");
        write_text(out, type);
        write_text(out, "; name=\"");
        write_bytes(out, base);
        write_text(out, "\"\r\n");
        if (!is_text)
            write_text(out, "Content-Transfer-Encoding: base64\r\n");
        else if (map_8bit != 0)
            write_text(out, "Content-Transfer-Encoding: quoted-printable\r\n");
        else
            write_text(out, "Content-Transfer-Encoding: 7bit\r\n");
        write_text(out, "Content-Disposition: attachment; filename=\"");
        write_bytes(out, base);
        write_text(out, "\"\r\n\r\n");

        // A file that could not be opened still has its part, with headers and no data.
        if (file) {
            for (;;) {
                const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
                if (got > 0) {
                    if (!is_text) {
                        base64.write(block.data(), got);
                    } else if (map_8bit != 0) {
                        // qp_encode_append adds to the string, so without this the earlier blocks
                        // would be written again.
                        encoded.clear();
                        qp_encode_append(block.data(), got, encoded);
                        write_bytes(out, encoded);
                    } else {
                        out.write(block.data(), static_cast<std::streamsize>(got));
                    }
                }
                // A short read means the end or a read error. A file of exactly one block takes a
                // second read, which returns 0.
                if (got < block.size()) break;
            }
            // Closed before the removal below, because Windows normally refuses to delete an open
            // file.
            file.reset();
        }
        // Base64 encodes three bytes at a time, so one or two left over can be written only once
        // the file's end is known. Needed per attachment, as one encoder serves them all.
        if (!is_text) base64.finish();
        if (remove_attachments != 0) platform::remove_file(name);
    }

    // The two hyphens after the boundary mark the end of the last part.
    write_text(out, "\r\n--");
    write_text(out, boundary);
    write_text(out, "--");
    out.flush();
    // The file was truncated on opening and written from front to back in binary mode, so the
    // position is its length in bytes.
    const std::streamoff body_length = out.tellp();
    // Taken before close(), whose own failure, such as a last write that does not fit on the disk,
    // is tested separately.
    const bool failed = !out || body_length < 0;
    out.close();
    if (failed || out.fail()) return -1;

    char lines[512];
    // The empty line at the end closes the message's header block, so the caller must send this
    // right before the file's bytes.
    std::snprintf(lines, sizeof lines,
                  "Content-Type: multipart/mixed; boundary=\"%s\"\r\nContent-Length: %ld\r\n\r\n",
                  boundary, static_cast<long>(body_length));
    announce = lines;
    return 1;
}
