// MailClient: the line protocol with three-digit replies shared by the SMTP and NNTP clients:
// the command buffer, reply reading with its time limit, QUIT, the per-run sending switches,
// the attachment list and the byte count of the last message.
//
// Results of connect, read_reply, quit: 1 accepted reply; 0 the server closed the connection;
// -1 a refusal (first character above '3'), no reply within 299 one-second waits, or not
// connected; other negatives are negated socket errors.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/string_queue.h"
#include "net/tcp_client.h"

class MailClient : public TcpClient {
public:
    MailClient(std::int32_t use_mime, std::int32_t map_8bit);
    ~MailClient() override;

    // TcpClient connect, then the greeting through read_reply (slot 10).
    int connect(const char* host, const char* service) override;

    // The message writer (slot 11): header block, body (multipart when attachments are listed),
    // end of data, final reply. `from_again` and `content_base` are accepted and not written.
    // Results: -1 without sending when from or to is missing or empty, else read_reply's result.
    virtual int write_message(const char* from, const char* from_again, const char* to,
                              const char* subject, const char* text, std::int32_t length,
                              std::int32_t html, const char* content_base, const char* cc);

    // Builds the multipart/mixed body (text part when the text is not empty, one part per
    // listed attachment) in the file `temp_name`, then sends "Content-Type: multipart/mixed;
    // boundary=..." and "Content-Length: <body bytes>" and the empty line. Deletes each
    // attachment after its part when `remove_attachments` is set.
    // Results: 1 built and announced; -1 when the file cannot be written (nothing sent then).
    int write_multipart(const char* temp_name, const char* text, std::int32_t length,
                        std::int32_t html);

    // Sends "X-Mailer: ZENMAR\r\n" (slot 12). Results: send_all's result.
    virtual int write_extra_headers();

    // Reads one reply, continuation lines included, into `reply` (slot 13).
    virtual int read_reply();

    // Replaces the command buffer by one of `size` bytes.
    void set_buffer_size(std::int32_t size);
    // Appends a copy of `name` to the attachment list when the file exists; else nothing.
    void add_attachment(const char* name);
    // Frees every name of the attachment list.
    void clear_attachments();
    // Sends "QUIT" and returns read_reply's result.
    int quit();
    // quit, clear_attachments, then the socket's close. Results: 1.
    int close() override;

    // Formats into `command` (growing it when the line does not fit), sends it, and echoes it
    // when `trace` is set. Results: send_all's result.
    int send_command(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // As send_command, never echoed (header lines). Results: send_all's result.
    int send_header(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Formats into `command` only, growing it when the text does not fit; never truncates.
    // Results: the length of the text, or -1 for a format that cannot be expanded.
    int format_command(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Writes one protocol line to standard output for the -v trace: its trailing carriage
    // return and line feed become one "\n", and the output is flushed.
    static void echo_line(const char* text);

    std::int32_t trace = 0;
    char* command = nullptr;
    std::int32_t raw = 0;
    std::int32_t use_mime;
    std::int32_t map_8bit;
    std::int32_t binary = 0;
    std::int32_t buffer_size = 512;
    std::int32_t news = 0;
    std::int32_t remove_attachments = 0;
    StringQueue attachments;
    std::int32_t bytes_sent = 0;
    char reply[512] = {};

protected:
    // Makes sure `command` holds at least `size` bytes (keeps buffer_size as the transfer size).
    void ensure_command_capacity(std::size_t size);
    int vformat_command(const char* format, std::va_list arguments);
    std::size_t command_capacity_ = 0;

private:
    // Reads one reply line (wait, read, echo, first-character test).
    int read_reply_line();
    // Set while read_reply works through continuation lines: the nested read_reply calls then
    // read one line each, so a long multi-line reply never deepens the call stack.
    bool in_continuation_ = false;
};
