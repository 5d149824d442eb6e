// Pop3Client: the client side of POP3: greeting, USER/PASS login, STAT, LIST with RETR or TOP,
// DELE and QUIT. It also holds the last retrieved message (header values, text, parts).
//
// Results of every dialogue operation: 1 a positive reply (first character '+'); 0 a negative
// reply, or the server closed the connection (the reply line is then empty); -1 no reply within
// `reply_waits` one-second waits, no open connection, or an argument that cannot be sent; any
// other negative value is a negated Windows Sockets error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mailbox/retrieved_message.h"
#include "net/tcp_client.h"

class Pop3Client : public TcpClient {
public:
    Pop3Client();
    ~Pop3Client() override;

    // Connects (slot 10), then reads the greeting.
    // Results: the negative result of TcpClient::connect, else read_reply's for the greeting.
    int connect(const char* host, const char* service) override;

    // Waits for the next reply line and reads it into `reply` (at most kReplyLineMax bytes; the
    // rest of a longer line is read as the next reply). Echoed when `trace` is on.
    int read_reply();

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

    // "QUIT", then the socket is closed whatever the reply.
    void quit_and_close();

    // The last reply line with its line end as received.
    const char* reply_line() const { return reply; }

    // Fetches message n: "LIST n" for its size, then "RETR n" (or "TOP n 1" when `brief` is on),
    // and reads it to its end line into the message below (steered by raw, extract, html, brief).
    // Results: the LIST reply when it is 0 or less; else the RETR/TOP reply when it is 0 or
    // less (the message then stays empty); else 1, also when the connection ends early.
    int retrieve(int number);

    // The last retrieved message; see RetrievedMessage for what each gives by default.
    const char* subject() const { return message.subject(); }
    const char* to() const { return message.to(); }
    const char* sender() const { return message.sender(); }
    const char* date() const { return message.date(); }
    const char* text() const { return message.text(); }
    const char* content_type() const { return message.content_type(); }
    std::int32_t part_count() const { return message.part_count(); }
    // Takes the first collected part; data and name belong to the caller (delete[] both).
    char* next_part(std::int32_t& length, char*& name) { return message.next_part(length, name); }

    // Longest reply line kept; the protocol allows 512 bytes with CR LF.
    static constexpr int kReplyLineMax = 511;
    // One-second waits for a reply (and for each line of a message) before giving up.
    static constexpr std::int32_t kReplyWaits = 299;
    // Bytes asked of the socket per read of a message line; longer lines are read in pieces
    // and joined.
    static constexpr int kMessageLineChunk = 512;

    RetrievedMessage message;
    std::string command;             // the last command sent, CR LF included
    char reply[kReplyLineMax + 1] = {};
    std::int32_t message_count = 0;  // from the last positive STAT reply
    std::int32_t raw = 0;            // keep messages exactly as received
    std::int32_t extract = 0;        // collect the parts of multipart messages
    std::int32_t html = 0;           // of two alternatives keep the text/html one
    std::int32_t trace = 0;          // echo commands and replies on standard output
    std::int32_t brief = 0;          // headers and the first body line only (TOP)
    std::int32_t reply_waits = kReplyWaits;

private:
    // Sends `line` (CR LF included), echoes it (only its first `shown` bytes and a line end
    // when `shown` is not npos) and reads the reply.
    int send_command(const std::string& line, std::size_t shown = std::string::npos);
    // Waits until data or an error condition is there. Results: true when it is, false after
    // `reply_waits` empty waits or when not connected.
    bool wait_for_data();
    void echo(const char* data, std::size_t length);
};
