// The three-digit reply dialogue of MailSession: the shape of reply lines (and of POP3 lines),
// greetings of every shape, multi-line replies, closes, silence, QUIT and the trace.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/mail_session.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net::Reply;

namespace {

// Tests the reply layer from the bottom up: first the two functions that judge the shape of a
// single line, then whole replies read by a session from a scripted server. open() connects and
// reads the greeting, and each later step also hands back a Reply, whose status says what happened
// and whose result() reduces it to a number. The tests after the table cover what a table of
// greetings cannot show: refused connections, silence, the number of waits, QUIT and the trace.
TEST(ReplyShape, LinesOfBothStyles) {
    struct Case {
        const char* line;
        bool coded;
        bool pop3;
    };
    // A coded line is three digits followed by a space, a dash or the end of the line, so "2500
    // ok" fails at its fourth character and "25 ok" at its third. A POP3 line is "+OK" or "-ERR"
    // as a whole word, which rules out "+OKAY" and "-ERROR". No line here has both shapes, and an
    // empty one has neither.
    const Case cases[] = {
        {"250 ok\r\n", true, false},
        {"250-more\r\n", true, false},
        {"250\r\n", true, false},
        {"250\n", true, false},
        {"250", true, false},
        {"2500 ok\r\n", false, false},
        {"25 ok\r\n", false, false},
        {"2x0 ok\r\n", false, false},
        {"+OK\r\n", false, true},
        {"+OK hi\r\n", false, true},
        {"-ERR\r\n", false, true},
        {"-ERR no\r\n", false, true},
        {"+OKAY\r\n", false, false},
        {"+ hello\r\n", false, false},
        {"-ERROR\r\n", false, false},
        {"ok\r\n", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::is_coded_line(c.line), c.coded) << c.line;
        EXPECT_EQ(net::is_pop3_line(c.line), c.pop3) << c.line;
    }
}

struct GreetingCase {
    const char* name;
    std::string server;  // bytes sent by the server, which then closes
    // Tells apart what the result merges: a refusal by the server and a line of the wrong shape
    // both give -1.
    Reply::Status status;
    int result;          // Reply::result()
    // Taken from the last complete coded line, or 0 if there was none. "250-first" followed by
    // "nonsense" keeps 250, but the unfinished "220 rea" gives 0.
    int code;
    // The lines in the order they came, with their line ends, including a badly shaped or
    // unfinished last one.
    std::vector<std::string> lines;
};

const std::string kLongLine = "250 " + std::string(594, 'a') + "\r\n";  // 600 bytes

// A reply goes on while its lines have a dash after the code, and the line that ends it decides
// the status: "250-first" followed by "550 refused" is negative with code 550. The 600-byte line
// must arrive as one entry, not in pieces.
std::vector<GreetingCase> greeting_cases() {
    using S = Reply::Status;
    return {
        {"single line", "220 ready\r\n", S::positive, 1, 220, {"220 ready\r\n"}},
        {"code alone", "220\r\n", S::positive, 1, 220, {"220\r\n"}},
        {"refusal 4xx", "421 busy\r\n", S::negative, -1, 421, {"421 busy\r\n"}},
        {"refusal 5xx", "554 go away\r\n", S::negative, -1, 554, {"554 go away\r\n"}},
        {"multi-line", "250-first\r\n250-second\r\n250 last\r\n", S::positive, 1, 250,
         {"250-first\r\n", "250-second\r\n", "250 last\r\n"}},
        {"continuation then refusal", "250-first\r\n550 refused\r\n", S::negative, -1, 550,
         {"250-first\r\n", "550 refused\r\n"}},
        {"a POP3 greeting", "+OK ready\r\n", S::invalid, -1, 0, {"+OK ready\r\n"}},
        {"letter first", "OK fine\r\n", S::invalid, -1, 0, {"OK fine\r\n"}},
        {"short line", "2\r\n", S::invalid, -1, 0, {"2\r\n"}},
        {"invalid continuation", "250-first\r\nnonsense\r\n", S::invalid, -1, 250,
         {"250-first\r\n", "nonsense\r\n"}},
        {"closed before a greeting", "", S::closed, 0, 0, {}},
        {"closed inside a multi-line reply", "250-first\r\n", S::closed, 0, 250, {"250-first\r\n"}},
        {"closed in the middle of a line", "220 rea", S::closed, 0, 0, {"220 rea"}},
        {"long line taken whole", kLongLine, S::positive, 1, 250, {kLongLine}},
    };
}

TEST(MailSessionReply, GreetingTable) {
    for (const GreetingCase& c : greeting_cases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({send(c.server), pause(std::chrono::milliseconds(50))});
        net::MailSession session;
        const Reply reply = session.open("127.0.0.1", server.port_text());
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.result(), c.result);
        EXPECT_EQ(reply.code, c.code);
        EXPECT_EQ(reply.lines, c.lines);
        // The session keeps the reply it returned, even when that reply is invalid or cut off by a
        // close.
        EXPECT_EQ(session.last_reply().lines, c.lines);
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

TEST(MailSessionReply, ConnectionFailuresAndSilence) {
    net::MailSession refused;
    const Reply failed = refused.open("127.0.0.1", std::to_string(unused_port()));
    EXPECT_EQ(failed.status, Reply::Status::failed);
    // The negated Winsock code for a refused connection.
    EXPECT_EQ(failed.result(), -10061);

    net::MailSession never_connected;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(never_connected.quit().result(), -1);
    // Without a connection there is nothing to read, so silence is reported at once instead of
    // after the waits.
    EXPECT_EQ(never_connected.end_message().status, Reply::Status::silent);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    ScriptedServer server({pause(std::chrono::milliseconds(1500))});
    net::MailSession quiet;
    // The single wait has to run out within the server's 1500 ms; after that the server closes and
    // the status would no longer be silent.
    quiet.set_reply_waits(1);
    EXPECT_EQ(quiet.open("127.0.0.1", server.port_text()).status, Reply::Status::silent);
    quiet.close();
    EXPECT_TRUE(server.wait()) << server.failure();
}

// The server answers the end of the data after 2 seconds: in time only when the reply to the
// end of data has more waits than every other reply. Waits in the time limits come before the
// session's own (299 here, which would wait for the reply in every case).
TEST(MailSessionWaits, TheReplyToTheEndOfDataHasWaitsOfItsOwn) {
    struct Case {
        std::int32_t end_of_data_waits;
        Reply::Status expected;
    };
    // The same delay is met with two settings: with 4 waits the reply is still caught, with 0 the
    // session gives up before it comes.
    for (const Case c : {Case{4, Reply::Status::positive}, Case{0, Reply::Status::silent}}) {
        ScriptedServer server({send("220 ready\r\n"), read_data(),
                               pause(std::chrono::milliseconds(2000)), send("250 ok\r\n")});
        net::MailSession session;
        net::TimeLimits limits;
        limits.reply_waits = 1;
        limits.end_of_data_waits = c.end_of_data_waits;
        session.set_time_limits(limits);
        // If this number won over the limits, the second case would turn positive and the test
        // would fail.
        session.set_reply_waits(299);
        ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1);
        // The text carries its own closing dot line, since end_message() is left to read the reply
        // only.
        session.data_stream().send_all("data\r\n.\r\n");
        EXPECT_EQ(session.end_message().status, c.expected) << c.end_of_data_waits;
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

TEST(MailSessionQuit, SentEvenWhenTheServerHasGone) {
    ScriptedServer server({send("220 ready\r\n"), close_connection()});
    net::MailSession session;
    ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1);
    // The server has closed by the time QUIT is sent, which is why the result below is 0, the
    // value for a closed connection.
    ASSERT_TRUE(server.wait()) << server.failure();
    // Tracing starts after the greeting, so QUIT is the only line to expect.
    session.set_trace(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(session.quit().result(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QUIT\n");
    // The last line received stays what it was.
    EXPECT_EQ(session.last_line(), "220 ready\r\n");
}

TEST(MailSessionTrace, CommandsAndRepliesAreEchoedLineByLine) {
    ScriptedServer server({send("220-hello\r\n220 ready\r\n"), read_data(), send("250 ok\r\n"),
                           answer("221 bye\r\n")});
    net::MailSession session;
    session.set_trace(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1);
    // The plain session has no command of its own to open a message, so it reports success without
    // sending; the received bytes below confirm it.
    EXPECT_EQ(session.begin_message("a@b", "c@d", "").result(), 1);  // nothing to say
    // Six bytes for the data line and three for the dot line.
    EXPECT_EQ(session.data_stream().send_all("data\r\n.\r\n"), 9);
    EXPECT_EQ(session.end_message().result(), 1);
    EXPECT_EQ(session.quit().result(), 1);
    // The message itself is not echoed: "data sent" stands in its place, before the reply to it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "220-hello\n220 ready\ndata sent\n250 ok\nQUIT\n221 bye\n");
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "data\r\n.\r\nQUIT\r\n");
}

}  // namespace
