// The message writer: header block, single-part body or the multipart body (MultipartBody),
// dot-stuffed data and the end of data.
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>

#include "mime/data_sender.h"
#include "mime/message_data.h"
#include "core/address_list.h"
#include "core/text_class.h"
#include "mime/header_writer.h"
#include "mime/message_id.h"
#include "mime/message_writer.h"
#include "mime/multipart_body.h"
#include "mime/text_body.h"
#include "platform/clock.h"

namespace mime {

namespace {

// Bytes of text handed to the encoder and the connection in one piece.
constexpr std::size_t kTextPiece = 64 * 1024;

// The Newsgroups value: the names of both lists, blanks and empty names dropped, one ','
// between names.
std::string newsgroups(std::string_view to, std::string_view cc) {
    std::string out;
    std::string name;
    auto flush = [&] {
        if (name.empty()) return;
        if (!out.empty()) out += ',';
        out += name;
        name.clear();
    };
    for (std::string_view list : {to, cc}) {
        for (char c : list) {
            if (c == ',') flush();
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') name += c;
        }
        flush();
    }
    return out;
}

// An address list header (the parser drops CR and LF, so a value can never start a header line
// of its own).
std::string address_header(std::string_view name, std::string_view list) {
    return header_line(name, address_list_text(parse_address_list(list)));
}

std::string header_block(const Message& message, const WriteOptions& options) {
    std::string head;
    if (options.news) {
        head += header_line("Newsgroups", newsgroups(message.to, message.cc));
    } else {
        head += address_header("To", message.to);
        if (!message.cc.empty()) head += address_header("Cc", message.cc);
    }
    head += address_header("From", message.from);
    if (!message.subject.empty()) head += header_line("Subject", unstructured_text(message.subject));
    if (options.use_mime) head += "MIME-Version: 1.0\r\n";
    if (options.news && options.noarchive) head += "X-no-archive: yes\r\n";
    head += "X-Mailer: ZENMAR\r\n";
    head += date_header_line(platform::now_seconds());
    head += header_line("Message-ID", new_message_id(message.from));
    return head;
}

TextForm single_part_form(const Message& message, const WriteOptions& options) {
    return choose_text_form(scan_text(message.text), options.use_mime && options.map_8bit, false);
}

// The lines before a single-part text of `sent_length` bytes once encoded.
std::string single_part_head(const Message& message, const WriteOptions& options,
                             const TextForm& form, std::size_t sent_length) {
    std::string head = text_content_lines(form, message.html);
    if (message.text.empty()) return head;
    if (options.use_mime) return head + "Content-Length: " + std::to_string(sent_length) + "\r\n\r\n";
    return head + "\r\n";
}

// Room for the lines that announce a multipart body: the type with the boundary at its
// longest and the length with every digit a 64-bit number can have.
constexpr std::uint64_t kMultipartAnnounceBound = 160;

// The single-part body: content lines, the text (encoded when asked) and its length.
std::int64_t write_single_part(DataSender& out, const Message& message, const WriteOptions& options) {
    const std::string_view text = message.text;
    if (options.raw) {
        out.put_plain(text);
        return static_cast<std::int64_t>(text.size());
    }
    const TextForm form = single_part_form(message, options);
    const std::size_t sent_length = text.empty() ? 0 : encoded_text_length(text, form.transfer);
    out.put_plain(single_part_head(message, options, form, sent_length));
    if (text.empty()) return 0;
    TextBodyEncoder encoder(form.transfer, QpEncoder::LineEnds::text);
    std::string piece;
    for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
        piece.clear();
        encoder.write(text.substr(at, kTextPiece), piece);
        out.put_text(piece);
    }
    piece.clear();
    encoder.finish(piece);
    out.put_text(piece);
    return static_cast<std::int64_t>(sent_length);
}

}  // namespace

std::uint64_t message_size_bound(const Message& message, const WriteOptions& options) {
    if (options.raw) return message.text.size();
    // The Date and Message-ID lines have the same length whenever they are made.
    std::uint64_t size = header_block(message, options).size();
    if (options.use_mime && !message.attachments.empty())
        return size + kMultipartAnnounceBound + multipart_body_bound(message, options) + 2;
    const TextForm form = single_part_form(message, options);
    const std::size_t sent_length =
        message.text.empty() ? 0 : encoded_text_length(message.text, form.transfer);
    size += single_part_head(message, options, form, sent_length).size() + sent_length;
    // The line end that comes before the end-of-data line.
    return size + 2;
}

int write_message_data(net::ByteStream& stream, const Message& message, const WriteOptions& options,
                       std::int32_t& body_bytes, const std::function<void(std::uint64_t)>& planned) {
    body_bytes = 0;
    DataSender out(stream, kSendCapacity);
    const std::string head = options.raw ? std::string() : header_block(message, options);
    const std::string_view end = options.raw ? std::string_view() : std::string_view("\r\n.\r\n");
    std::int64_t bytes = 0;
    if (!options.raw && options.use_mime && !message.attachments.empty()) {
        MultipartBody body(message, options);
        if (planned) planned(head.size() + body.announce().size() + body.length() + end.size());
        out.put_plain(head);
        out.put_plain(body.announce());
        if (body.write(out) < 0) {
            out.flush();
            return -1;
        }
        bytes = static_cast<std::int64_t>(body.length());
    } else {
        if (planned) planned(message_size_bound(message, options) + end.size() - (options.raw ? 0 : 2));
        out.put_plain(head);
        bytes = write_single_part(out, message, options);
    }
    body_bytes = clamp_byte_count(bytes);
    out.put_plain(end);
    out.flush();
    return 1;
}

}  // namespace mime
