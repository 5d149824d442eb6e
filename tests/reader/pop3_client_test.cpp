#include "reader/pop3_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/captured_output.h"
#include "support/scripted_server.h"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// One dialogue: what the server plays, what the client does (returning each operation's
// result), and what must come of it.
struct Dialogue {
    const char* what;
    Script server;
    // Leaves out the connection itself: play() connects first and puts that result in front of the
    // ones returned here.
    std::function<std::vector<int>(Pop3Client&)> client;
    // Starts with the result of connect(), so a row whose client does nothing still expects one
    // value, such as {0} for a refused greeting.
    std::vector<int> results;
    std::string sent;        // every byte the client sent
    std::string last_reply;  // reply_line() at the end
};

// A failed ASSERT leaves only this function, so the rows after a failing one still run. The trace
// text names the row in each failure message.
void play(const Dialogue& d) {
    SCOPED_TRACE(d.what);
    ScriptedServer server(d.server);
    Pop3Client client;
    // The temporary string from port_text() lives until the end of the full expression, so its
    // c_str() stays valid throughout connect().
    std::vector<int> results{client.connect("127.0.0.1", server.port_text().c_str())};
    std::vector<int> more = d.client(client);
    results.insert(results.end(), more.begin(), more.end());
    client.close();
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(results, d.results);
    EXPECT_EQ(server.received(), d.sent);
    EXPECT_STREQ(client.reply_line(), d.last_reply.c_str());
}

// Sends USER, PASS and STAT and leaves the connection open, so the caller decides how the session
// ends. A braced list is evaluated from left to right, which is why message_count is read after
// status() has updated it.
std::vector<int> login_stat_quit(Pop3Client& c) {
    return {c.login("ann", "secret"), c.status(), c.message_count};
}

// The rows also fix the limits of STAT: a count of -4 gives 0, and 99999999999 is held at
// 2147483647, the largest 32-bit value. A refused STAT returns 0 but leaves message_count at the
// earlier 5. A connection closed in place of the USER reply makes login() return 0 with an empty
// reply line.
TEST(Pop3Dialogue, SingleLineCommands) {
    const Dialogue dialogues[] = {
        {"whole session",
         {send("+OK POP3 ready\r\n"), answer("+OK ann\r\n"), answer("+OK welcome\r\n"),
          answer("+OK 3 1200\r\n"), answer("+OK deleted\r\n"), answer("-ERR no such message\r\n"),
          answer("+OK bye\r\n")},
         [](Pop3Client& c) {
             // With the scripted replies the list grows to 1, 3, 3 here, then 1 for the accepted
             // DELE, 0 for the refused one and 0 for connected() after quitting; play() adds the
             // leading 1.
             std::vector<int> r = login_stat_quit(c);
             r.push_back(c.remove(2));
             r.push_back(c.remove(9));
             c.quit_and_close();
             r.push_back(c.connected() ? 1 : 0);
             return r;
         },
         {1, 1, 3, 3, 1, 0, 0},
         "USER ann\r\nPASS secret\r\nSTAT\r\nDELE 2\r\nDELE 9\r\nQUIT\r\n",
         "+OK bye\r\n"},
        {"negative greeting", {send("-ERR busy\r\n")}, [](Pop3Client&) { return std::vector<int>{}; },
         {0}, "", "-ERR busy\r\n"},
        {"a plus sign alone is an invalid reply", {send("+ hello\r\n"), answer("+\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.quit()}; }, {-1, -1}, "QUIT\r\n", "+\r\n"},
        {"an SMTP reply is an invalid reply", {send("+OK\r\n"), answer("250 ok\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.login("ann", "secret")}; }, {1, -1},
         "USER ann\r\n", "250 ok\r\n"},
        {"a keyword must end with a blank or the line", {send("+OKAY\r\n")},
         [](Pop3Client&) { return std::vector<int>{}; }, {-1}, "", "+OKAY\r\n"},
        {"USER refused: no PASS", {send("+OK\r\n"), answer("-ERR unknown user\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.login("ann", "secret")}; }, {1, 0},
         "USER ann\r\n", "-ERR unknown user\r\n"},
        {"PASS refused", {send("+OK\r\n"), answer("+OK\r\n"), answer("-ERR bad password\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.login("ann", "secret")}; }, {1, 0},
         "USER ann\r\nPASS secret\r\n", "-ERR bad password\r\n"},
        {"STAT without a count", {send("+OK\r\n"), answer("+OK\r\n"), answer("+OK\r\n"), answer("+OK\r\n")},
         login_stat_quit, {1, 1, 0, 0}, "USER ann\r\nPASS secret\r\nSTAT\r\n", "+OK\r\n"},
        {"STAT refused keeps the count",
         {send("+OK\r\n"), answer("+OK 5 10\r\n"), answer("-ERR locked\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.status(), c.status(), c.message_count}; },
         {1, 5, 0, 5}, "STAT\r\nSTAT\r\n", "-ERR locked\r\n"},
        {"STAT with a nonsense count", {send("+OK\r\n"), answer("+OK -4 0\r\n"), answer("+OK 99999999999 0\r\n")},
         [](Pop3Client& c) { return std::vector<int>{c.status(), c.status()}; },
         {1, 0, 2147483647}, "STAT\r\nSTAT\r\n", "+OK 99999999999 0\r\n"},
        {"server closes instead of a reply", {send("+OK\r\n"), read_line(), close_connection()},
         [](Pop3Client& c) { return std::vector<int>{c.login("ann", "secret")}; }, {1, 0},
         "USER ann\r\n", ""},
        {"line breaks in an argument are not sent", {send("+OK\r\n"), answer("+OK bye\r\n")},
         [](Pop3Client& c) {
             // Each of the three logins fails with -1 before even USER goes out, also when only
             // the password holds the line break. The connection stays usable: QUIT is the first
             // thing the server receives and it is answered normally.
             return std::vector<int>{c.login("ann\r\nDELE 1", "x"), c.login("ann", "x\nDELE 1"),
                                     c.login(nullptr, "x"), c.quit()};
         },
         {1, -1, -1, -1, 1}, "QUIT\r\n", "+OK bye\r\n"},
    };
    for (const Dialogue& d : dialogues) play(d);
}

TEST(Pop3Dialogue, LongReplyLineIsOneReply) {
    // 607 bytes with the line end. If part of the line were left unread, quit() would take that
    // rest for its own reply and not return 1.
    std::string long_reply = "-ERR " + std::string(600, 'x') + "\r\n";
    ScriptedServer server({send(long_reply), answer("+OK bye\r\n")});
    Pop3Client client;
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 0);
    EXPECT_EQ(std::string(client.reply_line()), long_reply);
    EXPECT_EQ(client.quit(), 1);
    ASSERT_TRUE(server.wait()) << server.failure();
}

TEST(Pop3Dialogue, InvalidReplyIsKeptForTheReport) {
    ScriptedServer server({send("250 <ok>\r\n")});
    Pop3Client client;
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), -1);
    // The line end is gone here, whereas reply_line() keeps it.
    EXPECT_EQ(client.invalid_reply(), std::optional<std::string>("250 <ok>"));
    ASSERT_TRUE(server.wait()) << server.failure();

    ScriptedServer refusing({send("-ERR busy\r\n")});
    Pop3Client refused;
    EXPECT_EQ(refused.connect("127.0.0.1", refusing.port_text().c_str()), 0);
    // A refusal is a well-formed reply, so nothing is kept for the report.
    EXPECT_EQ(refused.invalid_reply(), std::nullopt);
    ASSERT_TRUE(refusing.wait()) << refusing.failure();
}

TEST(Pop3Dialogue, SilenceAndMissingConnection) {
    Pop3Client idle;
    // Without a connection a command returns -1, the same value as for an invalid reply.
    EXPECT_EQ(idle.status(), -1);
    EXPECT_EQ(idle.quit(), -1);

    // The pause has to outlast the client's wait of one second; otherwise the end of the script,
    // not the silence, would decide the result.
    ScriptedServer server({pause(1500ms)});
    Pop3Client client;
    client.reply_waits = 1;  // one second instead of the full wait
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), -1);
    client.close();
    ASSERT_TRUE(server.wait()) << server.failure();

    Pop3Client refused;
    // A connection that cannot be made gives a value below -1, which keeps it apart from a server
    // that stays silent or answers wrongly.
    EXPECT_LT(refused.connect("127.0.0.1", std::to_string(unused_port()).c_str()), -1);
}

TEST(Pop3Dialogue, TraceEchoesEverythingButThePassword) {
    ScriptedServer server({send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK in\r\n"),
                           answer("+OK 0 0\r\n"), answer("+OK bye\r\n")});
    Pop3Client client;
    client.trace = 1;
    // Capturing has to begin before connect(), because the greeting is echoed too.
    CapturedOutput output;
    client.connect("127.0.0.1", server.port_text().c_str());
    client.login("ann", "s3cr3t");
    client.status();
    client.quit_and_close();
    ASSERT_TRUE(server.wait()) << server.failure();
    // PASS appears without its argument, and each line ends in a bare newline though the wire
    // carries CR LF.
    EXPECT_EQ(output.text(), "+OK ready\nUSER ann\n+OK\nPASS\n+OK in\nSTAT\n+OK 0 0\nQUIT\n+OK bye\n");
}

// A retrieval scenario: the LIST and RETR/TOP replies (the message included) and the result.
struct Retrieval {
    const char* what;
    // Nonzero asks for the message with TOP and one body line, as in "TOP 2 1", instead of RETR.
    std::int32_t brief;
    // When 1, the parts are handed out through take_part() and text() stays empty; when 0, the
    // text is in text() and a named part leaves only a one-line note there.
    std::int32_t extract;
    Script server;  // after the greeting
    int result;
    std::string sent;
    std::string text;
    std::string subject;
    std::vector<std::string> part_names;
};

// Already in wire form: the body line ".." stands for a single dot, and the last lone dot ends the
// reply. A row therefore only has to put "+OK" and a line end in front.
const std::string kMessage =
    "From: bob@example.org\r\n"
    "Subject: Lunch\r\n"
    "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
    "\r\n"
    "--b1\r\n"
    "Content-Type: text/plain\r\n"
    "Content-Transfer-Encoding: 7bit\r\n"
    "\r\n"
    "At noon?\r\n"
    "..\r\n"
    "--b1\r\n"
    "Content-Type: text/plain; name=\"menu.txt\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "SGVsbG8sIHdvcmxkIQo=\r\n"
    "--b1--\r\n"
    ".\r\n";

// LIST comes first and its refusal stops the retrieval, so no RETR follows; a LIST reply without a
// size does not stop it. If the connection ends inside the message, the result is still 1 and the
// text keeps the complete line "first" but not the unfinished one.
TEST(Pop3Retrieve, Scenarios) {
    const Retrieval retrievals[] = {
        {"RETR with parts", 0, 1, {answer("+OK 2 400\r\n"), answer("+OK\r\n" + kMessage)}, 1,
         "LIST 2\r\nRETR 2\r\n", "", "Lunch", {"", "menu.txt"}},
        {"RETR without extract", 0, 0, {answer("+OK 2 400\r\n"), answer("+OK\r\n" + kMessage)}, 1,
         "LIST 2\r\nRETR 2\r\n", "At noon?\n.\n[Attachment not extracted: menu.txt (text/plain)]\n",
         "Lunch", {}},
        {"LIST without size", 0, 0, {answer("+OK\r\n"), answer("+OK\r\n" + kMessage)}, 1,
         "LIST 2\r\nRETR 2\r\n", "At noon?\n.\n[Attachment not extracted: menu.txt (text/plain)]\n",
         "Lunch", {}},
        {"TOP in brief mode", 1, 0,
         {answer("+OK 2 400\r\n"), answer("+OK\r\nSubject: Lunch\r\n\r\nAt noon?\r\n.\r\n")}, 1,
         "LIST 2\r\nTOP 2 1\r\n", "At noon?\n", "Lunch", {}},
        {"LIST refused", 0, 0, {answer("-ERR no such message\r\n")}, 0, "LIST 2\r\n", "",
         "[no subject]", {}},
        {"RETR refused", 0, 0, {answer("+OK 2 400\r\n"), answer("-ERR gone\r\n")}, 0,
         "LIST 2\r\nRETR 2\r\n", "", "[no subject]", {}},
        {"connection ends inside the message", 0, 0,
         {answer("+OK 2 400\r\n"), answer("+OK\r\nSubject: Cut\r\n\r\nfirst\r\nsecond without end")},
         1, "LIST 2\r\nRETR 2\r\n", "first\n", "Cut", {}},
    };
    for (const Retrieval& r : retrievals) {
        SCOPED_TRACE(r.what);
        Script script{send("+OK\r\n")};
        script.insert(script.end(), r.server.begin(), r.server.end());
        ScriptedServer server(script);
        Pop3Client client;
        client.brief = r.brief;
        client.extract = r.extract;
        ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
        EXPECT_EQ(client.retrieve(2), r.result);
        client.close();
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(server.received(), r.sent);
        // text() is null until a first retrieval, so building a string from it relies on
        // retrieve() having run; even a refused retrieval leaves an empty text.
        EXPECT_EQ(std::string(client.text()), r.text);
        EXPECT_STREQ(client.subject(), r.subject.c_str());
        // Taking a part removes it, and an empty optional ends the loop. An unnamed part counts as
        // well and adds "".
        std::vector<std::string> names;
        while (std::optional<MessagePart> part = client.take_part()) names.push_back(part->name);
        EXPECT_EQ(names, r.part_names);
    }
}

TEST(Pop3Retrieve, EachRetrievalStartsAfresh) {
    ScriptedServer server({send("+OK\r\n"), answer("+OK 1 90\r\n"), answer("+OK\r\n" + kMessage),
                           answer("-ERR no such message\r\n")});
    Pop3Client client;
    EXPECT_EQ(client.text(), nullptr);
    EXPECT_STREQ(client.content_type(), "text/plain");
    client.extract = 1;
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    ASSERT_EQ(client.retrieve(1), 1);
    EXPECT_EQ(client.part_count(), 2);
    EXPECT_STREQ(client.sender(), "bob@example.org");
    // Refused at LIST, before any message data arrives, yet the parts, text, sender and content
    // type of message 1 must be gone.
    EXPECT_EQ(client.retrieve(2), 0);
    EXPECT_EQ(client.part_count(), 0);
    EXPECT_STREQ(client.text(), "");
    EXPECT_STREQ(client.sender(), "[unknown]");
    EXPECT_STREQ(client.content_type(), "");
    client.close();
    ASSERT_TRUE(server.wait()) << server.failure();
}

TEST(Pop3Retrieve, LargeMessageArrivesWhole) {
    // Far more than announced, with lines longer than one read.
    std::string body;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 900), '-');
        body += line + "\r\n";
        expected += line + "\n";
    }
    ScriptedServer server({send("+OK\r\n"), answer("+OK 1 10\r\n"),
                           answer("+OK\r\nSubject: big\r\n\r\n" + body + ".\r\n")});
    Pop3Client client;
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    EXPECT_EQ(client.retrieve(1), 1);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(std::string(client.text()) == expected);
    client.close();
    ASSERT_TRUE(server.wait()) << server.failure();
}

}  // namespace
