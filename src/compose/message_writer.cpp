// The message writer of the sending clients: header block, single-part body or the multipart
// body built by write_multipart, dot-stuffed data, end of data and the server's final reply.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "compose/data_sender.h"
#include "compose/message_data.h"
#include "compose/qp_encode.h"
#include "net/mail_client.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

// Bytes of text handed to the encoder and the connection in one piece.
constexpr std::size_t kTextPiece = 64 * 1024;

// Appends `value` (from `begin` to `end`) with every CR and LF dropped, so that a value can
// never start a header line of its own.
void append_value(std::string& out, const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p)
        if (*p != '\r' && *p != '\n') out += *p;
}

void append_header(std::string& out, const char* name, const char* value) {
    out += name;
    out += ": ";
    append_value(out, value, value + std::strlen(value));
    out += "\r\n";
}

// One header line per element of a comma-separated list, elements taken as they stand
// (blanks and empty elements included).
void append_list_headers(std::string& out, const char* name, const char* list) {
    const char* start = list;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const char* end = comma != nullptr ? comma : start + std::strlen(start);
        out += name;
        out += ": ";
        append_value(out, start, end);
        out += "\r\n";
        if (comma == nullptr) break;
        start = comma + 1;
    }
}

const char* content_lines(std::int32_t use_mime, std::int32_t html, std::int32_t map_8bit) {
    if (use_mime == 0)
        return html != 0
                   ? "Content-Type: text/html; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n"
                   : "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n";
    if (html != 0)
        return map_8bit != 0 ? "Content-Type: text/html; charset=iso-8859-1\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                             : "Content-Type: text/html; charset=us-ascii\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n";
    return map_8bit != 0 ? "Content-Type: text/plain; charset=iso-8859-1\r\n"
                           "Content-Transfer-Encoding: quoted-printable\r\n"
                         : "Content-Type: text/plain; charset=us-ascii\r\n"
                           "Content-Transfer-Encoding: 7bit\r\n";
}

}  // namespace

int MailClient::write_message(const char* from, const char* from_again, const char* to,
                              const char* subject, const char* text, std::int32_t length,
                              std::int32_t html, const char* content_base, const char* cc) {
    (void)from_again;    // every caller passes `from` again; nothing is written for it
    (void)content_base;  // never given; nothing is written for it
    bytes_sent = 0;
    if (from == nullptr || *from == '\0' || to == nullptr || *to == '\0') return -1;
    if (text == nullptr || length < 0) length = 0;
    const auto text_length = static_cast<std::size_t>(length);

    session_->set_trace(trace != 0);
    const net::Reply begun = session_->begin_message(from, to, cc != nullptr ? cc : "");
    if (begun.result() < 0) return begun.result();

    DataSender out(session_->data_stream(), kSendCapacity);
    std::int64_t body_bytes = 0;

    if (raw == 0) {
        std::string head;
        append_list_headers(head, news != 0 ? "Newsgroups" : "To", to);
        if (cc != nullptr) append_list_headers(head, news != 0 ? "Newsgroups" : "Cc", cc);
        append_header(head, "From", from);
        if (subject != nullptr && *subject != '\0') append_header(head, "Subject", subject);
        if (use_mime != 0) head += "MIME-Version: 1.0\r\n";
        if (news != 0 && noarchive != 0) head += "X-no-archive: yes\r\n";
        head += "X-Mailer: ZENMAR\r\n";
        out.put_plain(head);
        out.put_plain(date_header_line(platform::now_seconds()));
    }

    if (raw == 0 && use_mime != 0 && attachments.count > 0) {
        out.flush();  // the header block goes out even when the body cannot be built
        std::string temp_name;
        if (platform::make_temp_file(nullptr, "zmpart", temp_name) == 0) return -1;
        std::string announce;
        int built = write_multipart(temp_name.c_str(), text, length, html, announce);
        if (built > 0) {
            out.put_plain(announce);
            built = copy_file_data(out, temp_name.c_str(), kFileBuffer, body_bytes);
        }
        platform::remove_file(temp_name.c_str());
        if (built <= 0) return -1;
    } else {
        if (raw == 0) out.put_plain(content_lines(use_mime, html, map_8bit));
        if (raw != 0) {
            out.put_plain(text, text_length);
            body_bytes = length;
        } else if (text_length > 0) {
            const bool encode = use_mime != 0 && map_8bit != 0;
            const std::size_t sent_length =
                encode ? qp_encoded_length(text, text_length) : text_length;
            if (use_mime != 0) {
                char line[64];
                std::snprintf(line, sizeof line, "Content-Length: %zu\r\n\r\n", sent_length);
                out.put_plain(line);
            } else {
                out.put_plain("\r\n", 2);
            }
            std::string piece;
            for (std::size_t at = 0; at < text_length; at += kTextPiece) {
                const std::size_t count =
                    text_length - at < kTextPiece ? text_length - at : kTextPiece;
                if (encode) {
                    piece.clear();
                    qp_encode_append(text + at, count, piece);
                    out.put_text(piece);
                } else {
                    out.put_text(text + at, count);
                }
            }
            body_bytes = static_cast<std::int64_t>(sent_length);
        }
    }
    bytes_sent = clamp_byte_count(body_bytes);

    if (raw == 0) out.put_plain("\r\n.\r\n", 5);
    out.flush();
    return session_->end_message().result();
}
