// Pop3Client: the reader's POP3 client: a Pop3Session for the dialogue, and the last retrieved
// message (header values and text) decoded by a MimeLineDecoder on the way in, with its parts
// in a PartSpool.
//
// Results of every dialogue operation: 1 a positive reply; 0 a negative reply ("-ERR"), or the
// server closed the connection (the reply line is then empty); -1 an invalid reply, no reply
// within `reply_waits` one-second waits, no open connection, or an argument that cannot be
// sent; any other negative value is a negated Windows Sockets error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "mime/mime_line_decoder.h"
#include "mime/retrieved_message.h"
#include "net/pop3_session.h"
#include "reader/part_spool.h"
#include "reader/text_spill.h"

class Pop3Client {
public:
    // Connects, then reads the greeting.
    int connect(const char* host, const char* service);

    // "USER name", then, after a positive reply, "PASS password" (echoed as "PASS" alone).
    // Results: the USER reply when it is 0 or less, else the PASS reply; -1 without sending
    // when an argument is missing or holds a line break.
    int login(const char* user, const char* password);

    // "STAT". Results: for a positive reply the message count (0 or more; 0 when the reply
    // holds none), also stored in message_count; else the reply result, message_count kept.
    int status();

    // "DELE n". Results: the reply result (the deletion takes effect at QUIT).
    int remove(int number);

    // "QUIT". Results: the reply result.
    int quit();

    // "QUIT", then the connection is closed whatever the reply.
    void quit_and_close();

    // Closes the connection without a word.
    void close() { session_.close(); }
    bool connected() const { return session_.connected(); }

    // The last reply line with its line end as received ("" when there is none).
    const char* reply_line() const;

    // Why the last connect, or else the last command, failed, in words for standard error
    // ("connection refused by HOST port pop3", "the server refused PASS: -ERR no such user").
    std::string failure_words() const;

    // The line of the last reply when it was not a reply of the protocol; else none.
    std::optional<std::string> invalid_reply() const;
    // The line that says the last operation ran out of time (a reply or a whole message did
    // not come within its limit); else none.
    std::optional<std::string> time_out_line() const;

    // Fetches message n: "LIST n" for its size, then "RETR n" (or "TOP n 1" when `brief` is on),
    // and reads it to its end line into the message below (steered by raw, extract, html, brief,
    // text_ceiling); its named parts go into the directory `part_directory` prepares.
    // Results: the LIST reply when it is 0 or less; else the RETR/TOP reply when it is 0 or
    // less (the message then stays empty); -10060 when the message did not end within its
    // limit; else 1, also when the connection ends early; kUnreadable when the message could
    // not be held (a line longer than the ceiling, no memory left): failure() tells why, and
    // the connection is then of no further use.
    int retrieve(int number);
    static constexpr int kUnreadable = -2;
    // Why the last retrieval gave kUnreadable.
    const std::string& failure() const { return failure_; }

    // The last retrieved message; see RetrievedMessage for what each gives by default.
    const char* subject() const { return message.subject(); }
    const char* to() const { return message.to(); }
    const char* sender() const { return message.sender(); }
    const char* date() const { return message.date(); }
    const char* text() const { return message.text(); }
    const char* content_type() const { return message.content_type(); }
    std::int64_t part_count() const { return parts.count(); }
    // Takes the first collected part; its type becomes the current content type. None when no
    // part is left. With `text_out`, an unnamed part's text is copied there (see PartSpool).
    std::optional<MessagePart> take_part(std::ostream* text_out = nullptr);

    // One-second waits for a reply (and for each line of a message) before giving up.
    static constexpr std::int32_t kReplyWaits = 299;

    RetrievedMessage message;
    PartSpool parts;
    PartDirectory part_directory;  // none: named parts are not kept
    std::size_t text_ceiling = kTextCeiling;
    // The message is wanted whole (saved to a file): the text beyond the ceiling goes to the
    // spill, and unnamed parts are kept whole in the part spool.
    bool whole_text = false;
    TextSpill spill;
    std::int32_t message_count = 0;  // from the last positive STAT reply
    std::int32_t raw = 0;            // keep messages exactly as received
    std::int32_t extract = 0;        // collect the parts of multipart messages
    std::int32_t html = 0;           // of two alternatives keep the text/html one
    std::int32_t trace = 0;          // echo commands and replies on standard output
    std::int32_t brief = 0;          // headers and the first body line only (TOP)
    std::int32_t reply_waits = kReplyWaits;
    net::TimeLimits limits;
    net::TlsSettings tls;  // the encryption of the next connect

    // The line that says why TLS could not start; else none.
    std::optional<std::string> tls_problem() const;

private:
    // The session with the current trace and waiting switches.
    net::Pop3Session& session();

    net::Pop3Session session_;
    std::string message_time_out_;  // the line of a message cut at its limit, else ""
    std::string connect_failure_;   // failure_words of the last connect that failed, else ""
    std::string failure_;
};
