// MailClient: one sending client of a run: a mail session (SMTP, NNTP, or the plain base that
// says nothing before the data), the per-run sending switches, the attachment list and the byte
// count of the last message. The message writer (write_message, write_multipart) lives in
// compose/.
//
// Results of connect, write_message, quit: 1 accepted reply; 0 the server closed the
// connection; -1 a refusal, an invalid reply, no reply within 299 one-second waits, or not
// connected; other negatives are negated socket errors.
#pragma once

#include <cstdint>
#include <memory>

#include "core/string_queue.h"
#include "net/mail_session.h"

class MailClient {
public:
    MailClient(std::int32_t use_mime, std::int32_t map_8bit);
    virtual ~MailClient();
    MailClient(const MailClient&) = delete;
    MailClient& operator=(const MailClient&) = delete;

    // Connects and reads the greeting (SMTP: and says HELO), tracing when `trace` is set.
    int connect(const char* host, const char* service);

    // The message writer: the session's start of a message, then the header block, body
    // (multipart when attachments are listed), end of data, final reply. `from_again` and
    // `content_base` are accepted and not written.
    // Results: -1 without sending when from or to is missing or empty, else the result of the
    // start of the message when negative, else the final reply's.
    int write_message(const char* from, const char* from_again, const char* to,
                      const char* subject, const char* text, std::int32_t length,
                      std::int32_t html, const char* content_base, const char* cc);

    // Builds the multipart/mixed body (text part when the text is not empty, one part per
    // listed attachment) in the file `temp_name`; `announce` receives the lines
    // "Content-Type: multipart/mixed; boundary=..." and "Content-Length: <body bytes>" and the
    // empty line. Deletes each attachment after its part when `remove_attachments` is set.
    // Results: 1 built; -1 when the file cannot be written.
    int write_multipart(const char* temp_name, const char* text, std::int32_t length,
                        std::int32_t html, std::string& announce);

    // Appends a copy of `name` to the attachment list when the file exists; else nothing.
    void add_attachment(const char* name);
    // Frees every name of the attachment list.
    void clear_attachments();
    // Sends "QUIT" and returns its reply's result.
    int quit();
    // quit, clear_attachments, then the connection is closed. Results: 1.
    int close();
    // Closes the connection without a word.
    void drop_connection() { session_->close(); }

    void set_buffer_size(std::int32_t size) { buffer_size = size <= 0 ? 64 : size; }

    const net::Reply& last_reply() const { return session_->last_reply(); }
    net::MailSession& session() { return *session_; }

    std::int32_t trace = 0;
    std::int32_t raw = 0;
    std::int32_t use_mime;
    std::int32_t map_8bit;
    std::int32_t binary = 0;
    std::int32_t buffer_size = 512;
    std::int32_t news = 0;
    std::int32_t noarchive = 0;
    std::int32_t remove_attachments = 0;
    StringQueue attachments;
    std::int32_t bytes_sent = 0;

protected:
    MailClient(std::unique_ptr<net::MailSession> session, std::int32_t use_mime,
               std::int32_t map_8bit);

    std::unique_ptr<net::MailSession> session_;
};
