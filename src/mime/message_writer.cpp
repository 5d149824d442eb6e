// The message writer: header block, single-part body or the multipart body built by
// write_multipart_body, dot-stuffed data and the end of data.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "mime/data_sender.h"
#include "mime/message_data.h"
#include "mime/qp_encode.h"
#include "mime/message_writer.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace mime {

namespace {

// Bytes of text handed to the encoder and the connection in one piece.
constexpr std::size_t kTextPiece = 64 * 1024;

// Appends `value` with every CR and LF dropped, so that a value can never start a header line
// of its own.
void append_header(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    out += "\r\n";
}

// One header line per element of a comma-separated list, elements taken as they stand
// (blanks and empty elements included).
void append_list_headers(std::string& out, std::string_view name, std::string_view list) {
    for (;;) {
        const std::size_t comma = list.find(',');
        append_header(out, name, list.substr(0, comma));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
}

const char* content_lines(bool use_mime, bool html, bool map_8bit) {
    static constexpr char kPlain7bit[] =
        "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n";
    static constexpr char kHtml7bit[] =
        "Content-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n";
    if (!use_mime || !map_8bit) return html ? kHtml7bit : kPlain7bit;
    return html ? "Content-Type: text/html; charset=iso-8859-1\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n"
                : "Content-Type: text/plain; charset=iso-8859-1\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n";
}

// The single-part body: content lines, the text (encoded when asked) and its length.
std::int64_t write_single_part(DataSender& out, const Message& message, const WriteOptions& options) {
    const std::string_view text = message.text;
    if (options.raw) {
        out.put_plain(text);
        return static_cast<std::int64_t>(text.size());
    }
    out.put_plain(content_lines(options.use_mime, message.html, options.map_8bit));
    if (text.empty()) return 0;
    const bool encode = options.use_mime && options.map_8bit;
    const std::size_t sent_length = encode ? qp_encoded_length(text.data(), text.size()) : text.size();
    if (options.use_mime) {
        out.put_plain("Content-Length: " + std::to_string(sent_length) + "\r\n\r\n");
    } else {
        out.put_plain("\r\n", 2);
    }
    std::string piece;
    for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
        const std::string_view part = text.substr(at, kTextPiece);
        if (encode) {
            piece.clear();
            qp_encode_append(part.data(), part.size(), piece);
            out.put_text(piece);
        } else {
            out.put_text(part);
        }
    }
    return static_cast<std::int64_t>(sent_length);
}

// The multipart body, built in a file first (its length is announced before it).
// Results: the body length, or -1.
std::int64_t write_multipart(DataSender& out, const Message& message, const WriteOptions& options) {
    out.flush();  // the header block goes out even when the body cannot be built
    std::string temp_name;
    if (platform::make_temp_file(nullptr, "zmpart", temp_name) == 0) return -1;
    std::string announce;
    std::int64_t body_bytes = 0;
    int built = write_multipart_body(temp_name, message, options, announce);
    if (built > 0) {
        out.put_plain(announce);
        built = copy_file_data(out, temp_name.c_str(), kFileBuffer, body_bytes);
    }
    platform::remove_file(temp_name.c_str());
    return built > 0 ? body_bytes : -1;
}

}  // namespace

int write_message_data(net::ByteStream& stream, const Message& message, const WriteOptions& options,
                       std::int32_t& body_bytes) {
    body_bytes = 0;
    DataSender out(stream, kSendCapacity);
    if (!options.raw) {
        std::string head;
        const char* to_name = options.news ? "Newsgroups" : "To";
        append_list_headers(head, to_name, message.to);
        if (!message.cc.empty()) append_list_headers(head, options.news ? "Newsgroups" : "Cc", message.cc);
        append_header(head, "From", message.from);
        if (!message.subject.empty()) append_header(head, "Subject", message.subject);
        if (options.use_mime) head += "MIME-Version: 1.0\r\n";
        if (options.news && options.noarchive) head += "X-no-archive: yes\r\n";
        head += "X-Mailer: ZENMAR\r\n";
        out.put_plain(head);
        out.put_plain(date_header_line(platform::now_seconds()));
    }
    std::int64_t bytes = 0;
    if (!options.raw && options.use_mime && !message.attachments.empty()) {
        bytes = write_multipart(out, message, options);
        if (bytes < 0) return -1;
    } else {
        bytes = write_single_part(out, message, options);
    }
    body_bytes = clamp_byte_count(bytes);
    if (!options.raw) out.put_plain("\r\n.\r\n", 5);
    out.flush();
    return 1;
}

}  // namespace mime
