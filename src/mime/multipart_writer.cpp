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
#include "core/base64.h"
#include "core/text_class.h"
#include "mime/header_writer.h"
#include "mime/text_body.h"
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
    const TextForm form = choose_text_form(scan_text(message.text), options.map_8bit, message.html);
    write_bytes(out, separator);
    write_bytes(out, text_content_lines(form, message.html));
    write_bytes(out, "\r\n");
    TextBodyEncoder encoder(form.transfer, QpEncoder::LineEnds::text);
    std::string body;
    encoder.write(message.text, body);
    encoder.finish(body);
    write_bytes(out, body);
    write_bytes(out, "\r\n");
}

// What an attached text file holds, read once before its part is written.
TextTraits scan_file(std::FILE* file, std::vector<char>& block) {
    TextScanner scanner;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        scanner.feed(std::string_view(block.data(), got));
        if (got < block.size()) break;
    }
    std::rewind(file);
    return scanner.traits();
}

// How an attached file goes: base64 (not text), quoted-printable, or as it is (7bit).
enum class FileEncoding { base64, quoted_printable, seven_bit };

const char* encoding_name(FileEncoding encoding) {
    switch (encoding) {
    case FileEncoding::base64: return "base64";
    case FileEncoding::quoted_printable: return "quoted-printable";
    case FileEncoding::seven_bit: break;
    }
    return "7bit";
}

// The file's bytes, read in large blocks: the content does not depend on how the file is cut,
// and small blocks would cost a read and an encoder call per few hundred bytes.
void write_file_body(std::ostream& out, std::FILE* file, FileEncoding encoding,
                     std::vector<char>& block, Base64Encoder& base64) {
    QpEncoder qp(QpEncoder::LineEnds::exact);
    std::string encoded;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got > 0) {
            if (encoding == FileEncoding::base64) {
                base64.write(block.data(), got);
            } else if (encoding == FileEncoding::quoted_printable) {
                encoded.clear();
                qp.write(std::string_view(block.data(), got), encoded);
                write_bytes(out, encoded);
            } else {
                out.write(block.data(), static_cast<std::streamsize>(got));
            }
        }
        if (got < block.size()) break;
    }
    encoded.clear();
    if (encoding == FileEncoding::quoted_printable) qp.finish(encoded);
    write_bytes(out, encoded);
    if (encoding == FileEncoding::base64) base64.finish();
}

// The encoding of an attached file of type `type`, and the charset its Content-Type names (none
// for ASCII and for files that are not text). A text file goes as it is only when it is already
// what a 7bit body must be.
FileEncoding file_encoding(const char* type, std::FILE* file, const WriteOptions& options,
                           std::vector<char>& block, const char*& charset) {
    charset = nullptr;
    if (std::strncmp(type, "text/", 5) != 0) return FileEncoding::base64;
    const FileEncoding asked = options.map_8bit ? FileEncoding::quoted_printable : FileEncoding::seven_bit;
    if (file == nullptr) return asked;
    const TextTraits traits = scan_file(file, block);
    if (traits.kind != TextClass::ascii) charset = charset_of(traits.kind);
    const bool plain_7bit = traits.kind == TextClass::ascii && !traits.has_nul &&
                            !traits.bare_line_end && traits.longest_line <= kMaxLine;
    return plain_7bit ? asked : FileEncoding::quoted_printable;
}

void write_attachment_part(std::ostream& out, const std::string& separator, const std::string& path,
                           const WriteOptions& options, std::vector<char>& block,
                           Base64Encoder& base64) {
    InputFile file(std::fopen(path.c_str(), "rb"));
    const std::string base = attachment_base_name(path.c_str());
    const char* type = options.binary ? "application/octet-stream" : attachment_type(base.c_str());
    const char* charset = nullptr;
    const FileEncoding encoding = file_encoding(type, file.get(), options, block, charset);

    std::string head = separator;
    std::string content_type = type;
    if (charset != nullptr) content_type += std::string("; charset=") + charset;
    head += header_line("Content-Type", content_type + mime_parameter("name", base));
    head += header_line("Content-Transfer-Encoding", encoding_name(encoding));
    head += header_line("Content-Disposition", "attachment" + mime_parameter("filename", base));
    head += "\r\n";
    write_bytes(out, head);

    if (file) write_file_body(out, file.get(), encoding, block, base64);
    file.reset();
    if (options.remove_attachments) platform::remove_file(path.c_str());
}

// The longest boundary: "NEXT_PART_", two numbers of up to 20 digits and the '_' between.
constexpr std::uint64_t kBoundaryBound = 10 + 20 + 1 + 20;
// The separator line before a part: CR LF, "--", the boundary, CR LF.
constexpr std::uint64_t kSeparatorBound = 2 + 2 + kBoundaryBound + 2;
// What folding may add to a part's header lines beyond their unfolded length.
constexpr std::uint64_t kFoldingRoom = 64;

// The base64 form of `n` bytes: 4 characters per group of 3 and CR LF after every 72
// characters and after the last line.
std::uint64_t base64_length(std::uint64_t n) {
    const std::uint64_t characters = (n + 2) / 3 * 4;
    return characters + (characters + 71) / 72 * 2;
}

// The quoted-printable form of `n` bytes at worst: every byte as "=XX", a soft line break
// "=" CR LF for every 72 characters of a line, and a last line end.
std::uint64_t quoted_printable_bound(std::uint64_t n) {
    const std::uint64_t characters = 3 * n;
    return characters + (characters / 72 + 1) * 3 + 2;
}

std::uint64_t attachment_part_bound(const std::string& path, const WriteOptions& options) {
    const std::string base = attachment_base_name(path.c_str());
    const char* type = options.binary ? "application/octet-stream" : attachment_type(base.c_str());
    const bool text = std::strncmp(type, "text/", 5) == 0;
    std::string content_type = type;
    if (text) content_type += "; charset=iso-8859-1";
    std::uint64_t size = kSeparatorBound + kFoldingRoom;
    size += header_line("Content-Type", content_type + mime_parameter("name", base)).size();
    size += header_line("Content-Transfer-Encoding", "quoted-printable").size();
    size += header_line("Content-Disposition", "attachment" + mime_parameter("filename", base)).size();
    size += 2;
    platform::FileStatus status;
    if (platform::file_status(path.c_str(), status) == 0 || status.size < 0) return size;
    const auto bytes = static_cast<std::uint64_t>(status.size);
    return size + (text ? quoted_printable_bound(bytes) : base64_length(bytes));
}

}  // namespace

std::uint64_t multipart_body_bound(const Message& message, const WriteOptions& options) {
    std::uint64_t size = 0;
    if (!message.text.empty() && message.text[0] != '\0') {
        const TextForm form = choose_text_form(scan_text(message.text), options.map_8bit, message.html);
        size += kSeparatorBound + text_content_lines(form, message.html).size() + 2 +
                encoded_text_length(message.text, form.transfer) + 2;
    }
    for (const std::string& path : message.attachments) size += attachment_part_bound(path, options);
    return size + 4 + kBoundaryBound + 2;
}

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
    std::vector<char> block(kFileBuffer);
    for (const std::string& path : message.attachments)
        write_attachment_part(out, separator, path, options, block, base64);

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
