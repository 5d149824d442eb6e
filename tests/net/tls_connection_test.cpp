// The TLS layer under the connections: each protocol's way in (implicit TLS, STARTTLS, STLS),
// bytes in bulk both ways, and the time limits that must keep holding once the bytes are
// encrypted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/nntp_session.h"
#include "net/pop3_session.h"
#include "net/smtp_session.h"
#include "net/tcp_connection.h"
#include "platform/clock.h"
#include "support/scripted_server.h"
#include "support/test_certificates.h"

using namespace testing_support;
using std::chrono::milliseconds;

namespace {

// Taken from the same function the SMTP session's EHLO name must agree with, so the expected
// dialogue holds on whatever machine runs the test.
const std::string kHost = net::TcpConnection::local_host_name();

// The members are filled by position, so a change in the order of TlsSettings changes what this
// builds. The tests share these settings and differ in the mode.
net::TlsSettings checked(net::TlsMode mode) {
    return net::TlsSettings{mode, test_authority_file(), true};
}

// Keeps the whole trace as one text, each line closed by "\n", so that a single search can span
// two neighbouring lines and prove their order.
class Lines : public net::TraceSink {
public:
    void trace_line(std::string_view line) override { text += std::string(line) + "\n"; }
    std::string text;
};

// The seven answer steps pair with the seven commands: EHLO, STARTTLS, EHLO, MAIL, RCPT, DATA,
// QUIT. The first list offers "starttls" in lower case, so the keyword has to be recognised
// whatever its case. The second offers AUTH, which stays unused because no credentials were set.
TEST(TlsWaysIn, SmtpStarttlsGreetsAgainInsideTheSessionAndSendsThere) {
    ScriptedServer server({
        send("220 mail ready\r\n"),
        answer("250-mail here\r\n250-SIZE 1000\r\n250 starttls\r\n"),
        answer("220 go ahead\r\n"),
        start_tls(test_certificate("server")),
        answer("250-mail here\r\n250 AUTH PLAIN\r\n"),
        answer("250 ok\r\n"), answer("250 ok\r\n"), answer("354 go\r\n"),
        read_data(), send("250 queued\r\n"),
        answer("221 bye\r\n"),
    });
    net::SmtpSession session;
    Lines trace;
    session.set_trace(true);
    session.set_trace_sink(trace);
    session.set_tls(checked(net::TlsMode::starttls));
    ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1) << session.tls_problem();
    ASSERT_EQ(session.begin_message("a@b.c", "d@e.f", "").result(), 1);
    // The text carries its own closing dot line. As the server receives just one, end_message()
    // adds none and only collects the "250 queued" reply.
    session.data_stream().send_all("Subject: x\r\n\r\nhello\r\n.\r\n");
    EXPECT_EQ(session.end_message().result(), 1);
    EXPECT_EQ(session.quit().result(), 1);
    ASSERT_TRUE(server.wait()) << server.failure();
    // Commands from before and after the handshake land in one text, so this also shows that EHLO
    // is repeated and that nothing else is sent in between.
    EXPECT_EQ(server.received(), "EHLO " + kHost + "\r\nSTARTTLS\r\nEHLO " + kHost +
                                     "\r\nMAIL FROM: <a@b.c>\r\nRCPT TO: <d@e.f>\r\nDATA\r\n"
                                     "Subject: x\r\n\r\nhello\r\n.\r\nQUIT\r\n");
    // One line for the session, after the go-ahead and before the second EHLO.
    EXPECT_NE(trace.text.find("220 go ahead\nTLS: TLSv1."), std::string::npos) << trace.text;
    // Version and cipher are whatever both ends agree on, so only the fixed words around them are
    // compared; "TLSv1." fits TLSv1.2 as well as TLSv1.3.
    EXPECT_NE(trace.text.find(", cipher "), std::string::npos);
    EXPECT_NE(trace.text.find(", certificate CN=localhost\nEHLO "), std::string::npos);
}

// CAPA goes out twice because a list received before encryption does not count inside the session.
// The second list no longer offers STLS, and USER and PASS must come after it.
TEST(TlsWaysIn, Pop3StlsLogsInInsideTheSession) {
    ScriptedServer server({
        send("+OK ready\r\n"),
        answer("+OK capabilities\r\nTOP\r\nSTLS\r\nUSER\r\n.\r\n"),
        answer("+OK begin TLS\r\n"),
        start_tls(test_certificate("server")),
        answer("+OK capabilities\r\nTOP\r\nUSER\r\n.\r\n"),
        answer("+OK ann\r\n"), answer("+OK logged in\r\n"),
    });
    net::Pop3Session session;
    session.set_tls(checked(net::TlsMode::starttls));
    ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1) << session.tls_problem();
    EXPECT_EQ(session.login("ann", Secret("secret")).result(), 1);
    // Closing without quit() is why the expected text ends at PASS.
    session.close();
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "CAPA\r\nSTLS\r\nCAPA\r\nUSER ann\r\nPASS secret\r\n");
}

// The capability list is asked for once here, unlike in the POP3 test. The login is driven by the
// server: POST gets 480, AUTHINFO USER gets 381, AUTHINFO PASS gets 281, and then POST is sent
// again and gets 340, which makes begin_message() return 1.
TEST(TlsWaysIn, NntpStarttlsThenAuthinfoInsideTheSession) {
    ScriptedServer server({
        send("200 news ready\r\n"),
        answer("101 capabilities\r\nVERSION 2\r\nSTARTTLS\r\nREADER\r\n.\r\n"),
        answer("382 go ahead\r\n"),
        start_tls(test_certificate("server")),
        answer("480 who are you\r\n"), answer("381 password\r\n"), answer("281 ok\r\n"),
        answer("340 send it\r\n"),
    });
    net::NntpSession session;
    session.set_tls(checked(net::TlsMode::starttls));
    // Given before open(), yet not sent by it: they wait until a command is answered with 480, and
    // by then the connection is encrypted.
    session.set_credentials("ann", "secret");
    ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1) << session.tls_problem();
    EXPECT_EQ(session.begin_message("", "alt.test", "").result(), 1);
    session.close();
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "CAPABILITIES\r\nSTARTTLS\r\nPOST\r\nAUTHINFO USER ann\r\n"
                                 "AUTHINFO PASS secret\r\nPOST\r\n");
}

// The certificate must name the host as it was given: an address by an address entry, a name
// by a name entry; only a name goes to the server (SNI).
TEST(TlsWaysIn, ImplicitTlsNamesTheHostByItsAddressOrName) {
    struct Case {
        // The host as the caller writes it, brackets included; the next field is the address the
        // server really listens on.
        const char* host;
        const char* listening;
        const char* certificate;
        const char* server_name;  // what the server was told, "" for nothing
        std::string problem;      // "" when the handshake succeeds
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", "server", "", ""},
        {"localhost", "127.0.0.1", "server", "localhost", ""},
        {"::1", "::1", "ipv6", "", ""},
        {"[::1]", "::1", "ipv6", "", ""},
        {"[::1]", "::1", "server", "",
         "Could not start TLS with [::1]: certificate name mismatch (the certificate is not for "
         "[::1])"},
    };
    for (const Case& c : cases) {
        const std::string certificate = test_certificate(c.certificate);
        // The server must know how the handshake is meant to end: with tls_refused the client's
        // refusal is the expected outcome, and wait() still reports success.
        const Step handshake =
            c.problem.empty() ? start_tls(certificate) : tls_refused(certificate);
        ScriptedServer server({{handshake, send("+OK ready\r\n")}}, c.listening, 0);
        net::Pop3Session session;
        session.set_tls(checked(net::TlsMode::implicit));
        EXPECT_EQ(session.open(c.host, server.port_text()).result(), c.problem.empty() ? 1 : -1)
            << c.host << ": " << session.tls_problem();
        EXPECT_EQ(session.tls_problem(), c.problem) << c.host;
        session.close();
        EXPECT_TRUE(server.wait()) << c.host << ": " << server.failure();
        // The name sent to the server is compared only after a completed handshake, so the
        // mismatch row says nothing about it.
        if (c.problem.empty()) {
            EXPECT_EQ(server.tls_server_name(), c.server_name) << c.host;
        }
    }
}

// Bytes that differ from their neighbours, so that a lost, doubled or misplaced piece shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Neighbours differ by 7, or by 8 where i / 4093 steps up. Without that term the bytes would
    // repeat every 251; with it they repeat only after 251 * 4093 = 1027343 bytes, which is no
    // multiple of a usual buffer size. For example, byte 1 is 7, byte 36 is 252 % 251 = 1, and
    // byte 4093 is 28652 % 251 = 38.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4093) % 251);
    return bytes;
}

TEST(TlsConnection, SeveralMegabytesEachWayArriveByteExact) {
    // The odd 17 bytes leave a short piece at the end: 6 MiB alone would fill exactly 384 TLS
    // records of 16384 bytes.
    const std::string upload = pattern(6 * 1024 * 1024 + 17);
    const std::string line = "a line of the download, as a long retrieval brings it\r\n";
    const std::size_t lines = 100000;  // about 5.5 MB
    // The server reads the whole upload before it sends its first line, so the two directions
    // follow one another and neither end can block the other.
    ScriptedServer server({start_tls(test_certificate("server")), read_bytes(upload.size()),
                           send_repeated(line, lines)},
                          std::chrono::seconds(60));
    net::TcpConnection connection;
    ASSERT_EQ(connection.connect("127.0.0.1", server.port_text()), 0);
    ASSERT_EQ(connection.start_tls("127.0.0.1", checked(net::TlsMode::implicit)), 0)
        << connection.tls_problem();
    // The result counts the caller's bytes, not the larger number that encryption puts on the
    // wire.
    ASSERT_EQ(connection.send_all(upload), static_cast<int>(upload.size()));

    // Whole lines first (through the buffer), then large reads (straight to the caller).
    std::string download;
    // These 1000 lines are 55000 bytes. Whatever has been read ahead beyond the last of them must
    // come out first in the large reads below, or the download has a gap.
    for (int i = 0; i < 1000; ++i) ASSERT_GT(connection.receive_line(download, 4096), 0);
    std::vector<char> chunk(256 * 1024);
    // Zero is the orderly end once the server has sent everything; a negative result is an error
    // and must not pass for the end.
    for (;;) {
        const int got = connection.receive_some(chunk.data(), chunk.size());
        ASSERT_GE(got, 0);
        if (got == 0) break;
        download.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ASSERT_TRUE(server.wait()) << server.failure();
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
    EXPECT_TRUE(server.received() == upload) << "the upload differs";
    ASSERT_EQ(download.size(), line.size() * lines);
    for (std::size_t at = 0; at < download.size(); at += line.size())
        ASSERT_EQ(download.compare(at, line.size(), line), 0) << "at byte " << at;
}

TEST(TlsConnection, AnUploadTheServerTakesLateEndsWhenItsLastRecordsLeave) {
    // The server starts reading only when the socket is full, and stays silent after its
    // greeting: the send ends with encrypted records kept back, and returns as soon as they
    // are out, without waiting for anything from the server.
    // The last send is nearly whole, so that the socket cannot take all of it at once.
    const std::string upload = pattern(24 * 1024 * 1024 - 100);
    // The first pause lets the socket fill up; the second keeps the connection open and silent, so
    // a client waiting for a sign from the server would be held for some four seconds more.
    ScriptedServer server({start_tls(test_certificate("server")), send("220 ready\r\n"),
                           pause(milliseconds(500)), read_bytes(upload.size()),
                           pause(milliseconds(4000))},
                          std::chrono::seconds(60));
    net::TcpConnection connection;
    // Far above the time the test allows, so the send limit cannot be what ends the send.
    connection.set_send_limit(20000);
    ASSERT_EQ(connection.connect("127.0.0.1", server.port_text()), 0);
    ASSERT_EQ(connection.start_tls("127.0.0.1", checked(net::TlsMode::implicit)), 0)
        << connection.tls_problem();
    std::string greeting;
    // Reading the greeting first takes in the last thing the server will say; nothing readable is
    // left to wake the send.
    ASSERT_GT(connection.receive_line(greeting, 100), 0);
    const std::int64_t start = platform::milliseconds_since_start();
    EXPECT_EQ(connection.send_all(upload), static_cast<int>(upload.size()));
    // The bound lies between the 500 ms before the server reads and the roughly 4500 ms at which
    // its script ends.
    EXPECT_LT(platform::milliseconds_since_start() - start, 3000);
    EXPECT_FALSE(connection.send_timed_out());
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_TRUE(server.received() == upload) << "the upload differs";
    connection.close();
}

TEST(TlsTimeLimits, AServerThatNeverAnswersTheHandshakeIsCutAtTheConnectLimit) {
    ScriptedServer server({pause(milliseconds(3000))});
    net::TcpConnection connection;
    // The limit set for connecting also covers the handshake: connect() succeeds at once here, and
    // start_tls() is what runs into it.
    connection.set_connect_limit(500);
    ASSERT_EQ(connection.connect("127.0.0.1", server.port_text()), 0);
    // Built before the clock starts, so that fetching the authority file is not counted.
    const net::TlsSettings settings = checked(net::TlsMode::implicit);
    const std::int64_t start = platform::milliseconds_since_start();
    EXPECT_EQ(connection.start_tls("127.0.0.1", settings), -10060);
    // Less than the server's 3000 ms pause, so the client gave up by itself and not because the
    // server closed.
    EXPECT_LT(platform::milliseconds_since_start() - start, 2000);
    EXPECT_EQ(connection.tls_problem(), "no handshake within 500 ms");
    connection.close();
    server.wait();
}

TEST(TlsTimeLimits, RepliesOverTlsKeepTheirWaitsAndLimits) {
    net::TimeLimits limits;
    limits.reply_ms = 1000;
    {
        // Silent after the handshake (a new session ticket on the socket is not a reply): the
        // reply waits run out, the reply limit does not cut it.
        ScriptedServer server({start_tls(test_certificate("server")), pause(milliseconds(3500))});
        net::SmtpSession session;
        session.set_tls(checked(net::TlsMode::implicit));
        session.set_time_limits(limits);
        session.set_reply_waits(2);
        // Nothing of a reply has arrived, which is reported as silent; the block below has part of
        // a line and is reported as timed out instead.
        const net::Reply greeting = session.open("127.0.0.1", server.port_text());
        EXPECT_EQ(greeting.status, net::Reply::Status::silent);
        session.close();
        server.wait();
    }
    {
        // A reply begun and not ended is cut at the reply limit.
        ScriptedServer server({start_tls(test_certificate("server")), send("220 mail re"),
                               pause(milliseconds(3000))});
        net::SmtpSession session;
        session.set_tls(checked(net::TlsMode::implicit));
        session.set_time_limits(limits);
        const std::int64_t start = platform::milliseconds_since_start();
        EXPECT_TRUE(session.open("127.0.0.1", server.port_text()).timed_out());
        // Above the 1000 ms reply limit and below the 3000 ms pause: the cut comes from the limit,
        // not from the server's end.
        EXPECT_LT(platform::milliseconds_since_start() - start, 2500);
        session.close();
        server.wait();
    }
}

// The server finishes the handshake and then reads nothing. The 24 MiB must exceed what the
// sockets at both ends can hold, or the send would succeed without the server's help.
TEST(TlsTimeLimits, ASendTheServerDoesNotTakeIsCutAtTheSendLimit) {
    ScriptedServer server({start_tls(test_certificate("server")), pause(milliseconds(4000))});
    net::TcpConnection connection;
    connection.set_send_limit(500);
    ASSERT_EQ(connection.connect("127.0.0.1", server.port_text()), 0);
    ASSERT_EQ(connection.start_tls("127.0.0.1", checked(net::TlsMode::implicit)), 0);
    const std::int64_t start = platform::milliseconds_since_start();
    // A send that is cut returns the error, not the number of bytes that did get out; it is the
    // same value a handshake cut at its limit returns.
    EXPECT_EQ(connection.send_all(std::string(24 * 1024 * 1024, 'x')), -10060);
    EXPECT_TRUE(connection.send_timed_out());
    EXPECT_LT(platform::milliseconds_since_start() - start, 3000);
    connection.close();
    server.wait();
}

}  // namespace
