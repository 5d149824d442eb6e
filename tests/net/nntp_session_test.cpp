// NntpSession: POST, the AUTHINFO exchange started by a 480 reply (with and without a password
// step, refused, without credentials, and for QUIT too), an invalid reply, the X-no-archive
// header line and a trace that never shows the password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/nntp_session.h"
#include "support/scripted_server.h"

using namespace testing_support;
using net::NntpSession;

namespace {

// Plays news servers that demand a login in the middle of a conversation and checks the exact
// commands the client sends back. After a 480 reply the session sends the user name, sends the
// password only if the server asks for it with 381, and on 281 repeats the command that was held
// up. The table drives this through begin_message(), which sends POST; the later tests take it
// through QUIT, the trace and unusual credentials. Each script is put behind a common greeting,
// which open() has to read first.
constexpr const char* kUser = "joe";
constexpr const char* kPassword = "s3cret";

// Script and expected bytes belong together line by line, since each answer step takes one line
// from the client before it replies. The case that skips PASS has three answers and three expected
// lines.
struct PostCase {
    const char* name;
    bool credentials;       // set_credentials(kUser, kPassword) after connect
    Script server;          // after the greeting
    std::string expected;   // every byte the client sends
    // 1 only if the last POST is accepted with 340; a refusal at an earlier point or a reply of
    // the wrong shape gives -1.
    int result;             // of begin_message
};

// POST is repeated only after 281. A refused name or password ends the exchange, and so does a
// second 480 in answer to AUTHINFO USER, which would otherwise start the same exchange again
// without end. Without stored credentials the first 480 is final.
std::vector<PostCase> post_cases() {
    return {
        {"480, USER, 381, PASS, POST again refused", true,
         {answer("480 authentication required\r\n"), answer("381 password please\r\n"),
          answer("281 welcome\r\n"), answer("440 posting not allowed\r\n")},
         "POST\r\nAUTHINFO USER joe\r\nAUTHINFO PASS s3cret\r\nPOST\r\n", -1},
        {"281 at once skips PASS", true,
         {answer("480 authentication required\r\n"), answer("281 welcome\r\n"),
          answer("440 posting not allowed\r\n")},
         "POST\r\nAUTHINFO USER joe\r\nPOST\r\n", -1},
        {"refused user name", true,
         {answer("480 authentication required\r\n"), answer("482 no such user\r\n")},
         "POST\r\nAUTHINFO USER joe\r\n", -1},
        {"refused password", true,
         {answer("480 authentication required\r\n"), answer("381 password please\r\n"),
          answer("481 wrong\r\n")},
         "POST\r\nAUTHINFO USER joe\r\nAUTHINFO PASS s3cret\r\n", -1},
        {"second 480 is not answered again", true,
         {answer("480 authentication required\r\n"), answer("480 still required\r\n")},
         "POST\r\nAUTHINFO USER joe\r\n", -1},
        {"no credentials stored", false, {answer("480 authentication required\r\n")},
         "POST\r\n", -1},
        {"POST refused", true, {answer("440 posting not allowed\r\n")}, "POST\r\n", -1},
        {"POST answered in the wrong shape", true, {answer("+OK go\r\n")}, "POST\r\n", -1},
        {"POST accepted after the exchange", true,
         {answer("480 authentication required\r\n"), answer("381 password please\r\n"),
          answer("281 welcome\r\n"), answer("340 send article\r\n")},
         "POST\r\nAUTHINFO USER joe\r\nAUTHINFO PASS s3cret\r\nPOST\r\n", 1},
    };
}

// Connects and reads the greeting.
void connect_to(NntpSession& session, const ScriptedServer& server) {
    // ASSERT needs a function that returns void, and its failure leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(session.open("127.0.0.1", server.port_text()).result(), 1);
}

// Takes the script by value and puts the greeting before its steps, so the tables list only what
// follows the connection.
Script greeted(Script rest) {
    Script script = {send("200 news ready\r\n")};
    script.insert(script.end(), rest.begin(), rest.end());
    return script;
}

}  // namespace

TEST(NntpSessionPost, ScenarioTable) {
    for (const PostCase& c : post_cases()) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(greeted(c.server));
        NntpSession session;
        connect_to(session, server);
        // The credentials can be set after the greeting, because they are first needed when a 480
        // arrives.
        if (c.credentials) session.set_credentials(kUser, kPassword);
        EXPECT_EQ(session.begin_message("me@here", "alt.test", "").result(), c.result);
        EXPECT_TRUE(server.wait()) << server.failure();
        // The comparison covers the whole conversation, so a command too many, such as a PASS
        // after 281, fails as well as a missing one.
        EXPECT_EQ(server.received(), c.expected);
    }
}

TEST(NntpSessionQuit, ARefusedQuitGoesThroughTheExchangeToo) {
    ScriptedServer server(greeted({answer("480 authentication required\r\n"),
                                   answer("281 welcome\r\n"), answer("205 bye\r\n")}));
    NntpSession session;
    connect_to(session, server);
    session.set_credentials(kUser, kPassword);
    // The result is that of the second QUIT, answered with 205, not that of the 480 which came
    // first.
    EXPECT_EQ(session.quit().result(), 1);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "QUIT\r\nAUTHINFO USER joe\r\nQUIT\r\n");
}

TEST(NntpSessionTrace, PasswordNeverShown) {
    ScriptedServer server(greeted({answer("480 authentication required\r\n"),
                                   answer("381 password please\r\n"), answer("281 welcome\r\n"),
                                   answer("440 posting not allowed\r\n")}));
    NntpSession session;
    session.set_trace(true);
    // Capturing starts before the connection, so the greeting is the first line of the trace.
    testing::internal::CaptureStdout();
    connect_to(session, server);
    session.set_credentials(kUser, kPassword);
    session.begin_message("me@here", "alt.test", "");
    const std::string trace = testing::internal::GetCapturedStdout();
    // The user name is shown, but the password line appears as "AUTHINFO PASS ****", in its proper
    // place between 381 and 281.
    EXPECT_EQ(trace,
              "200 news ready\nPOST\n480 authentication required\nAUTHINFO USER joe\n"
              "381 password please\nAUTHINFO PASS ****\n281 welcome\nPOST\n"
              "440 posting not allowed\n");
    // Checked apart from the exact text above, so that the rule still holds if the wording of the
    // trace and its expected text are changed together.
    EXPECT_EQ(trace.find(kPassword), std::string::npos);
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(NntpSessionAuthinfo, LongOrBrokenCredentialsStayOneWholeLine) {
    // Long enough to show that the user name is not cut at a small fixed buffer size.
    const std::string user(700, 'u');
    ScriptedServer server(greeted({answer("480 authentication required\r\n"),
                                   answer("381 password please\r\n"), answer("481 wrong\r\n")}));
    NntpSession session;
    connect_to(session, server);
    // Sent as it stands, this password would break into three lines, with QUIT as a command of its
    // own. The session drops the four line-end characters and sends "paQUITss" on one line.
    session.set_credentials(user, "pa\r\nQUIT\r\nss");
    EXPECT_EQ(session.begin_message("me@here", "alt.test", "").result(), -1);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(),
              "POST\r\nAUTHINFO USER " + user + "\r\nAUTHINFO PASS paQUITss\r\n");
}
