// The multipart writer: plans the multipart/mixed body of a message with attachments (its
// boundary, its parts and their exact length) and streams it to the connection.
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/text_class.h"
#include "mime/attachment_type.h"
#include "mime/data_sender.h"
#include "mime/header_writer.h"
#include "mime/message_data.h"
#include "mime/message_writer.h"
#include "mime/multipart_body.h"
#include "mime/text_body.h"
#include "platform/clock.h"
#include "platform/file_streams.h"
#include "platform/files.h"

namespace mime {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Bytes of the message text encoded and handed on at once.
constexpr std::size_t kTextPiece = 64 * 1024;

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

// The body as it goes out: every byte handed to the sender as message text (dot-stuffed) and
// counted, so the writer can check the length it announced. The base64 encoder writes to a
// stream; this buffer is that stream's end.
class BodyOutput : public std::streambuf {
public:
    explicit BodyOutput(DataSender& out) : out_(out) {}

    void put(std::string_view bytes) {
        out_.put_text(bytes);
        count_ += bytes.size();
    }
    std::uint64_t count() const { return count_; }

protected:
    std::streamsize xsputn(const char* data, std::streamsize length) override {
        put(std::string_view(data, static_cast<std::size_t>(length)));
        return length;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        put(std::string_view(&byte, 1));
        return c;
    }

private:
    DataSender& out_;
    std::uint64_t count_ = 0;
};

// What one pass over an attached text file learns: its traits, its size and the length of its
// quoted-printable form (when asked; the encoding goes to a scratch string that is dropped).
struct TextFileFacts {
    TextTraits traits;
    std::uint64_t size = 0;
    std::uint64_t quoted_printable_length = 0;
};

TextFileFacts read_text_file(std::FILE* file, std::vector<char>& block, bool count_encoded) {
    TextScanner scanner;
    QpEncoder qp(QpEncoder::LineEnds::exact);
    std::string scratch;
    TextFileFacts facts;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        const std::string_view piece(block.data(), got);
        scanner.feed(piece);
        facts.size += got;
        if (count_encoded) {
            scratch.clear();
            qp.write(piece, scratch);
            facts.quoted_printable_length += scratch.size();
        }
        if (got < block.size()) break;
    }
    scratch.clear();
    qp.finish(scratch);
    facts.quoted_printable_length += scratch.size();
    std::rewind(file);
    facts.traits = scanner.traits();
    return facts;
}

// The quoted-printable length of `file` (a second pass over it), then back to its start.
std::uint64_t quoted_printable_length(std::FILE* file, std::vector<char>& block) {
    return read_text_file(file, block, true).quoted_printable_length;
}

}  // namespace

// An attachment's part: the lines before its content, and the file with what the plan found.
struct MultipartBody::Part {
    std::string path;
    InputFile file;  // null when the file could not be opened: the part has no content
    FileEncoding encoding = FileEncoding::base64;
    std::string head;
    std::uint64_t file_size = 0;      // the bytes read from the file
    std::uint64_t content_size = 0;   // their encoded length
};

namespace {

// The base64 form of `n` bytes: 4 characters per group of 3 and CR LF after every 72
// characters and after the last line.
std::uint64_t base64_length(std::uint64_t n) {
    const std::uint64_t characters = (n + 2) / 3 * 4;
    return characters + (characters + 71) / 72 * 2;
}

// A pipe or a device gives its bytes once: they go to a private scratch file first, which has
// no name while it is read (nothing stays behind whatever ends the run).
// Results: the copy at its start and its size, or null when it cannot be made.
InputFile spool_copy(std::FILE* source, std::vector<char>& block, std::uint64_t& size) {
    InputFile copy(platform::open_scratch_file("zenmar-attachment-"));
    if (!copy) return nullptr;
    size = 0;
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), source);
        if (std::fwrite(block.data(), 1, got, copy.get()) != got) return nullptr;
        size += got;
        if (got < block.size()) break;
    }
    if (std::fflush(copy.get()) != 0) return nullptr;
    std::rewind(copy.get());
    return copy;
}

// Opens an attached file for the plan: its size from the system for a plain file (a
// directory reads as empty), a copy of anything else. Results: false when a copy was needed and
// could not be made.
bool open_attachment(MultipartBody::Part& part, std::vector<char>& block) {
    part.file.reset(platform::open_file(part.path.c_str(), "rb"));
    if (!part.file) return true;
    platform::FileStatus status;
    if (platform::file_status(part.path.c_str(), status) == 0 || status.is_directory) return true;
    if (status.is_regular) {
        part.file_size = status.size > 0 ? static_cast<std::uint64_t>(status.size) : 0;
        return true;
    }
    part.file = spool_copy(part.file.get(), block, part.file_size);
    return part.file != nullptr;
}

// The encoding of an attached file of type `type` and the charset its Content-Type names (none
// for ASCII and for files that are not text), with the sizes the part will have. A text file
// goes as it is only when it is already what a 7bit body must be.
const char* plan_content(MultipartBody::Part& part, const char* type, const WriteOptions& options,
                         std::vector<char>& block) {
    if (std::strncmp(type, "text/", 5) != 0) {
        part.encoding = FileEncoding::base64;
        part.content_size = part.file ? base64_length(part.file_size) : 0;
        return nullptr;
    }
    const FileEncoding asked = options.map_8bit ? FileEncoding::quoted_printable : FileEncoding::seven_bit;
    part.encoding = asked;
    if (!part.file) return nullptr;
    // Text to be encoded anyway is counted in the pass that classes it; otherwise a second
    // pass counts only when the text turns out to need encoding.
    const TextFileFacts facts = read_text_file(part.file.get(), block, options.map_8bit);
    part.file_size = facts.size;
    const TextTraits& traits = facts.traits;
    const bool plain_7bit = traits.kind == TextClass::ascii && !traits.has_nul &&
                            !traits.bare_line_end && traits.longest_line <= kMaxLine;
    if (!plain_7bit) part.encoding = FileEncoding::quoted_printable;
    if (part.encoding == FileEncoding::seven_bit) {
        part.content_size = facts.size;
    } else {
        part.content_size = options.map_8bit ? facts.quoted_printable_length
                                             : quoted_printable_length(part.file.get(), block);
    }
    return traits.kind != TextClass::ascii ? charset_of(traits.kind) : nullptr;
}

// Streams the planned bytes of an attached file in its encoding. Results: false when the file
// gave fewer bytes than planned.
bool write_file_content(BodyOutput& body, MultipartBody::Part& part, std::vector<char>& block) {
    std::ostream stream(&body);
    Base64Encoder base64(stream, 1);
    QpEncoder qp(QpEncoder::LineEnds::exact);
    std::string encoded;
    std::uint64_t left = part.file_size;
    while (left > 0) {
        const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
        const std::size_t got = std::fread(block.data(), 1, want, part.file.get());
        if (got == 0) return false;
        left -= got;
        if (part.encoding == FileEncoding::base64) {
            base64.write(block.data(), got);
        } else if (part.encoding == FileEncoding::quoted_printable) {
            encoded.clear();
            qp.write(std::string_view(block.data(), got), encoded);
            body.put(encoded);
        } else {
            body.put(std::string_view(block.data(), got));
        }
    }
    if (part.encoding == FileEncoding::base64) base64.finish();
    if (part.encoding == FileEncoding::quoted_printable) {
        encoded.clear();
        qp.finish(encoded);
        body.put(encoded);
    }
    return true;
}

bool has_text(const Message& message) { return !message.text.empty() && message.text[0] != '\0'; }

}  // namespace

MultipartBody::MultipartBody(const Message& message, const WriteOptions& options)
    : message_(message), options_(options), block_(kFileBuffer) {
    boundary_ = "NEXT_PART_" + std::to_string(platform::now_seconds()) + "_" +
                std::to_string(platform::milliseconds_since_start());
    separator_ = "\r\n--" + boundary_ + "\r\n";

    if (has_text(message)) {
        const TextForm form = choose_text_form(scan_text(message.text), options.map_8bit, message.html);
        length_ += separator_.size() + text_content_lines(form, message.html).size() + 2 +
                   encoded_text_length(message.text, form.transfer) + 2;
    }
    parts_.reserve(message.attachments.size());
    for (const std::string& path : message.attachments) {
        Part& part = parts_.emplace_back();
        part.path = path;
        if (!open_attachment(part, block_)) complete_ = false;
        const std::string base = attachment_base_name(path.c_str());
        const char* type = options.binary ? "application/octet-stream" : attachment_type(base.c_str());
        const char* charset = plan_content(part, type, options, block_);

        std::string content_type = type;
        if (charset != nullptr) content_type += std::string("; charset=") + charset;
        part.head = separator_;
        part.head += header_line("Content-Type", content_type + mime_parameter("name", base));
        part.head += header_line("Content-Transfer-Encoding", encoding_name(part.encoding));
        part.head += header_line("Content-Disposition", "attachment" + mime_parameter("filename", base));
        part.head += "\r\n";
        length_ += part.head.size() + part.content_size;
    }
    length_ += 4 + boundary_.size() + 2;  // "\r\n--" boundary "--"

    announce_ = "Content-Type: multipart/mixed; boundary=\"" + boundary_ +
                "\"\r\nContent-Length: " + std::to_string(length_) + "\r\n\r\n";
}

MultipartBody::~MultipartBody() = default;

int MultipartBody::write(DataSender& out) {
    if (!complete_) return -1;
    BodyOutput body(out);
    if (has_text(message_)) {
        const TextForm form = choose_text_form(scan_text(message_.text), options_.map_8bit, message_.html);
        body.put(separator_);
        body.put(text_content_lines(form, message_.html));
        body.put("\r\n");
        TextBodyEncoder encoder(form.transfer, QpEncoder::LineEnds::text);
        std::string piece;
        for (std::size_t at = 0; at < message_.text.size(); at += kTextPiece) {
            piece.clear();
            encoder.write(message_.text.substr(at, kTextPiece), piece);
            body.put(piece);
        }
        piece.clear();
        encoder.finish(piece);
        body.put(piece);
        body.put("\r\n");
    }
    for (Part& part : parts_) {
        body.put(part.head);
        const std::uint64_t before = body.count();
        const bool whole = !part.file || write_file_content(body, part, block_);
        part.file.reset();
        if (options_.remove_attachments) platform::remove_file(part.path.c_str());
        if (!whole || body.count() - before != part.content_size) return -1;
    }
    body.put("\r\n--");
    body.put(boundary_);
    body.put("--");
    return body.count() == length_ ? 1 : -1;
}

namespace {

// The longest boundary: "NEXT_PART_", two numbers of up to 20 digits and the '_' between.
constexpr std::uint64_t kBoundaryBound = 10 + 20 + 1 + 20;
// The separator line before a part: CR LF, "--", the boundary, CR LF.
constexpr std::uint64_t kSeparatorBound = 2 + 2 + kBoundaryBound + 2;
// What folding may add to a part's header lines beyond their unfolded length.
constexpr std::uint64_t kFoldingRoom = 64;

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
    if (has_text(message)) {
        const TextForm form = choose_text_form(scan_text(message.text), options.map_8bit, message.html);
        size += kSeparatorBound + text_content_lines(form, message.html).size() + 2 +
                encoded_text_length(message.text, form.transfer) + 2;
    }
    for (const std::string& path : message.attachments) size += attachment_part_bound(path, options);
    return size + 4 + kBoundaryBound + 2;
}

}  // namespace mime
