// SmtpSession: greeting and HELO, the envelope for every shape of recipient list, refusals that
// stop the dialogue, and the envelope address rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/smtp_session.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net::envelope_address;
using net::SmtpSession;

namespace {

// The bytes expected once a greeting is accepted. The host name is asked of TcpConnection at run
// time, so the comparison holds on any machine the tests run on.
const std::string kHelo = "HELO " + net::TcpConnection::local_host_name() + "\r\n";

// The server's side up to and including HELO.
Script greeted(Script rest) {
    // The server speaks first in SMTP, so the greeting is a plain send, while the HELO reply is an
    // answer tied to a client command. The steps in rest then start at MAIL FROM.
    Script script = {send("220 mail ready\r\n"), answer("250 hello\r\n")};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

// One dialogue of begin_message after a successful open. The expected bytes leave HELO out because
// the test puts kHelo in front of them, and result is 1 when DATA is accepted, -1 when the
// dialogue stops earlier.
struct EnvelopeCase {
    const char* name;
    const char* from;
    const char* to;
    const char* cc;         // "" for none
    Script server;          // after HELO
    std::string expected;   // bytes the client sends after HELO
    int result;
};

// Each row holds as many answers as its expected text holds commands. For example, two To
// addresses and one Cc make MAIL, three RCPT and DATA, hence five answers. Keep the two in step
// when adding a row. To recipients come before Cc recipients.
std::vector<EnvelopeCase> envelope_cases() {
    const std::string ok = "250 ok\r\n";
    return {
        {"two to and one cc, DATA refused", "Me <me@here>", "a@x,b@y", "c@z",
         {answer(ok), answer(ok), answer(ok), answer(ok), answer("554 no data\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nRCPT TO: <b@y>\r\nRCPT TO: <c@z>\r\n"
         "DATA\r\n",
         -1},
        {"blanks around an address are not part of it", "me@here", "a@x, b@y ", "",
         {answer(ok), answer(ok), answer(ok), answer("554 no\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nRCPT TO: <b@y>\r\nDATA\r\n", -1},
        {"empty elements name no recipient", "me@here", ",a@x,,", "",
         {answer(ok), answer(ok), answer("554 no\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nDATA\r\n", -1},
        {"empty brackets and a name in parentheses", "<>", "b@y (Bee)", "",
         {answer(ok), answer(ok), answer("554 no\r\n")},
         "MAIL FROM: <>\r\nRCPT TO: <b@y>\r\nDATA\r\n", -1},
        {"a comma in a quoted name, a group and a comment", "\"Me, Myself\" <me@here>",
         "\"Doe, John\" <jd@example.org>, team: a@x (A, B), <b@y>;", "\"c, d\"@z",
         {answer(ok), answer(ok), answer(ok), answer(ok), answer(ok), answer("354 go\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <jd@example.org>\r\nRCPT TO: <a@x>\r\n"
         "RCPT TO: <b@y>\r\nRCPT TO: <\"c, d\"@z>\r\nDATA\r\n",
         1},
        {"refusal at the second RCPT stops before DATA", "me@here", "a@x,b@y,c@z", "d@w",
         {answer(ok), answer(ok), answer("550 no such user\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nRCPT TO: <b@y>\r\n", -1},
        {"refused sender", "me@here", "a@x", "", {answer("553 not you\r\n")},
         "MAIL FROM: <me@here>\r\n", -1},
        {"DATA accepted", "me@here", "a@x", "", {answer(ok), answer(ok), answer("354 go\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\nDATA\r\n", 1},
        {"invalid reply to RCPT stops", "me@here", "a@x,b@y", "",
         {answer(ok), answer("+OK\r\n")}, "MAIL FROM: <me@here>\r\nRCPT TO: <a@x>\r\n", -1},
        {"line breaks in an element cannot add a command", "me@here",
         "a@x\r\nDATA\r\nRCPT TO: <evil@y>", "", {answer(ok), answer(ok), answer("554 no\r\n")},
         "MAIL FROM: <me@here>\r\nRCPT TO: <evil@y>\r\nDATA\r\n", -1},
    };
}

}  // namespace

TEST(SmtpSessionOpen, GreetingThenHelo) {
    ScriptedServer server(greeted({}));
    SmtpSession session;
    // The reply handed back belongs to HELO, not to the greeting, and its last line keeps the CR
    // LF.
    const net::Reply reply = session.open("127.0.0.1", server.port_text());
    EXPECT_EQ(reply.result(), 1);
    EXPECT_EQ(reply.last_line(), "250 hello\r\n");
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), kHelo);
}

TEST(SmtpSessionOpen, RefusedOrInvalidGreetingSendsNoHelo) {
    // The first greeting is a well-formed refusal, the second has no three-digit code at all. Both
    // must give -1 and come back unchanged as the last line.
    for (const char* greeting : {"554 not today\r\n", "+OK hello\r\n"}) {
        ScriptedServer server({send(greeting), pause(std::chrono::milliseconds(100))});
        SmtpSession session;
        const net::Reply reply = session.open("127.0.0.1", server.port_text());
        EXPECT_EQ(reply.result(), -1) << greeting;
        EXPECT_EQ(reply.last_line(), greeting);
        EXPECT_TRUE(server.wait()) << server.failure();
        // An empty record shows that the client stopped at the greeting.
        EXPECT_EQ(server.received(), "") << greeting;
    }
}

// The greeting passes here, so the -1 can only come from the second reply.
TEST(SmtpSessionOpen, RefusedHelo) {
    ScriptedServer server({send("220 ready\r\n"), answer("501 who are you\r\n")});
    SmtpSession session;
    const net::Reply reply = session.open("127.0.0.1", server.port_text());
    EXPECT_EQ(reply.result(), -1);
    EXPECT_EQ(reply.last_line(), "501 who are you\r\n");
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(SmtpSessionEnvelope, ScenarioTable) {
    for (const EnvelopeCase& c : envelope_cases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(greeted(c.server));
        SmtpSession session;
        // begin_message needs an open session. A failure here leaves the whole test, so the
        // remaining rows do not run.
        ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1);
        EXPECT_EQ(session.begin_message(c.from, c.to, c.cc).result(), c.result);
        EXPECT_TRUE(server.wait()) << server.failure();
        // Comparing the whole record, not just a prefix, also catches a command sent after a
        // refusal.
        EXPECT_EQ(server.received(), kHelo + c.expected);
    }
}

TEST(EnvelopeAddress, Rules) {
    // 300 letters plus the 12 characters of the domain part make 312, long enough to show up a
    // fixed-size buffer of 256 bytes.
    const std::string long_address = std::string(300, 'l') + "@example.org";
    // The fields are std::string rather than const char* because one row is joined together from
    // long_address at run time.
    struct Case {
        std::string element;
        std::string expected;
    };
    const Case cases[] = {
        {"a@x", "a@x"},
        {" a@x ", "a@x"},
        {"\"Doe, John\" <jd@x>, b@y", "jd@x"},  // the first mailbox of a list
        {"Some One <a@x>", "a@x"},
        {"<a@x", "a@x"},                   // no closing bracket: up to the end
        {"<>", ""},
        {"a@x (Some One)", "a@x"},
        {"(Some One)", ""},
        {"Name (x) <a@x>", "a@x"},         // '<' wins over '('
        {"", ""},
        {"Long <" + long_address + ">", long_address},  // never cut
    };
    // The function is called directly, with no server or session, so a failure here points at the
    // parsing alone.
    for (const Case& c : cases) {
        EXPECT_EQ(envelope_address(c.element), c.expected) << c.element;
    }
}
