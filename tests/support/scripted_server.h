// A scripted loopback server for protocol tests.
//
// It listens on 127.0.0.1 (or another loopback address, ::1 too) on a port chosen by the system,
// accepts one connection (or several, one after the other) on its own thread, and plays a script: a list of steps that send replies,
// read what the client sends, pause or close. Every byte the client sends until the server
// closes the connection is recorded, including bytes beyond what a read step asked for and those
// already waiting when the script ends. The whole run has a time limit (10 s by
// default): when it runs out the server closes its sockets and reports the failure, so a test
// never hangs on a silent client.
//
// Example (an SMTP greeting, HELO and QUIT):
//
//     using namespace testing_support;
//     ScriptedServer server({
//         send("220 ready\r\n"),
//         answer("250 hello\r\n"),        // reads one line ("HELO ..."), then replies
//         answer("221 bye\r\n"),          // reads "QUIT\r\n", then replies
//     });
//     SmtpClient client(1, 1);
//     client.connect("127.0.0.1", server.port_text().c_str());
//     client.close();
//     ASSERT_TRUE(server.wait()) << server.failure();
//     EXPECT_EQ(server.received(), "HELO myhost\r\nQUIT\r\n");
//
// Steps (free functions building a Step):
//     send(text)          send these bytes
//     send_repeated(text, n)  send these bytes n times (a large reply without holding it whole)
//     read_line()         read one line, up to and including "\n"
//     answer(text)        read_line(), then send(text)
//     read_until(line)    read lines until one equals `line` exactly ("\r\n" included)
//     read_bytes(n)       read exactly n bytes
//     read_data()         read lines until the line ".\r\n" (end of SMTP DATA / NNTP POST)
//     read_to_close()     read until the client closes its side of the connection
//     pause(ms)           sleep
//     close_connection()  close the connection now (the remaining steps are skipped)
//     reset_connection()  the same, with a reset (RST) in place of the orderly close
//     start_tls(name)     the server side of a TLS handshake with the certificate NAME.pem and
//                         key NAME.key (a path without the ending); from then on every step
//                         sends and reads through the session, and the bytes recorded are the
//                         decrypted ones (the handshake's own bytes are never recorded)
//     tls_refused(name)   the same handshake, which the client must abort (a certificate it
//                         does not accept): the step fails when the handshake completes
// After the last step the server closes the connection. A read step that meets the client's
// close fails the script (except read_to_close); the recorded bytes stay available.
//
// POP3 fits the same steps: send("+OK hi\r\n"), answer("+OK\r\n") for USER and PASS, then
// answer("+OK 1 octets\r\nx\r\n.\r\n") for a multi-line reply.
//
// A server given no scripts at all expects no connection: it closes any connection it is
// offered at once, counts it and fails, until wait() stops it.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_sockets.h"

struct ssl_st;
struct ssl_ctx_st;

namespace testing_support {

struct Step {
    enum class Kind {
        Send, SendRepeated, ReadLine, Answer, ReadUntil, ReadBytes, ReadData, ReadToClose, Pause, Close,
        Reset, StartTls, TlsRefused
    };
    Kind kind;
    std::string text;       // Send, Answer: the bytes sent; ReadUntil: the line awaited
    std::size_t count = 0;  // ReadBytes: the number of bytes; Pause: milliseconds;
                            // SendRepeated: the number of times
};

using Script = std::vector<Step>;

Step send(std::string text);
Step send_repeated(std::string text, std::size_t count);
Step read_line();
Step answer(std::string text);
Step read_until(std::string line);
Step read_bytes(std::size_t count);
Step read_data();
Step read_to_close();
Step pause(std::chrono::milliseconds duration);
Step close_connection();
Step reset_connection();
Step start_tls(std::string certificate);
Step tls_refused(std::string certificate);

class ScriptedServer {
public:
    // Plays `script` on one connection.
    explicit ScriptedServer(Script script,
                            std::chrono::milliseconds time_limit = std::chrono::seconds(10));
    // Plays scripts[i] on the i-th connection accepted, one after the other.
    explicit ScriptedServer(std::vector<Script> scripts,
                            std::chrono::milliseconds time_limit = std::chrono::seconds(10));
    // Plays scripts[i] on the i-th connection accepted at `address`:`port` (a loopback address,
    // IPv4 or IPv6: "127.0.0.1", "::1"; port 0 lets the system choose).
    ScriptedServer(std::vector<Script> scripts, const std::string& address, int port,
                   std::chrono::milliseconds time_limit = std::chrono::seconds(10));
    // Stops the server (closing its sockets) and waits for its thread.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // The listening port (host byte order), valid from construction on.
    int port() const { return port_; }
    // The port as decimal text, the form the clients' connect takes.
    std::string port_text() const { return std::to_string(port_); }

    // Waits for the server thread (a server without scripts is stopped first). Results: true
    // when every script ran to its end, false after a failed step, when the time limit ran
    // out, or when a server without scripts was offered a connection (see failure()).
    bool wait();
    // What went wrong, "" when nothing did.
    std::string failure() const;

    // Every byte received, all connections in order.
    std::string received() const;
    // Every byte received on connection `index` ("" when there was no such connection).
    std::string received(std::size_t index) const;
    // Number of connections accepted so far.
    std::size_t connections() const;
    // The server name the client sent in the last completed TLS handshake ("" when none).
    std::string tls_server_name() const;

private:
    void run();
    void turn_away();
    bool take_unexpected();
    void stop();
    bool play(sockets::Socket connection, std::size_t index);
    bool send_text(sockets::Socket connection, const std::string& text);
    bool send_repeated_text(sockets::Socket connection, const std::string& text, std::size_t count);
    int await(sockets::Socket socket, bool write);
    int read_more(sockets::Socket connection, std::size_t index, std::string& pending);
    int pull_line(sockets::Socket connection, std::size_t index, std::string& pending, std::string& line);
    void fail(const std::string& what);
    // The handshake of a StartTls or TlsRefused step. Results: true when it completed.
    bool accept_tls(sockets::Socket connection, const std::string& certificate);
    // Records what is still waiting on the connection before it is closed.
    void drain(sockets::Socket connection, std::size_t index);
    // One send and one receive, through the session after start_tls.
    long send(sockets::Socket connection, const char* data, std::size_t length);
    long receive(sockets::Socket connection, char* out, std::size_t length);
    void end_tls();
    long long remaining_ms() const;

    std::vector<Script> scripts_;
    std::chrono::steady_clock::time_point deadline_;
    sockets::Socket listener_ = sockets::kNone;
    int port_ = 0;
    sockets::WakePair stop_pair_;  // written by the destructor to wake the thread
    std::thread thread_;
    // The session of the connection being played, after start_tls.
    ssl_st* tls_ = nullptr;
    ssl_ctx_st* tls_context_ = nullptr;
    bool joined_ = false;

    mutable std::mutex mutex_;
    std::vector<std::string> received_;
    std::string failure_;
    std::string tls_server_name_;
};

// A loopback port on which nothing listens (a connection attempt is refused).
int unused_port();

// The web face always uses the standard services ("smtp" 25, "pop3" 110). Tests of it run their
// scripted server on such a port at a loopback address of their own (127.77.x.y), so that they
// never meet each other or a real server. Binding those ports needs root.
bool can_listen_on_standard_ports();
std::string private_loopback_address();

}  // namespace testing_support
