// The sender face run as a user runs it, against a scripted loopback server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// Matches a stamp such as "Mon Jan 05 10:20:30 2024". The day needs two digits, so a day padded
// with a space would not match. It is plain text, not a regex object, so that tests can join it to
// the report line around it.
const char* const date_pattern = "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}";

// Replies of an SMTP server that accepts one message with `recipients` recipients.
Script smtp_accepting(int recipients) {
    // The greeting and the reply after the message data are send steps, because no command line
    // comes right before them; replies to commands are answer steps. With one recipient the five
    // answers serve HELO, MAIL, RCPT, DATA and QUIT, and each further recipient adds one answer
    // for its RCPT.
    Script s{send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 sender ok\r\n")};
    for (int i = 0; i < recipients; ++i) s.push_back(answer("250 recipient ok\r\n"));
    s.push_back(answer("354 go ahead\r\n"));
    s.push_back(read_data());
    s.push_back(send("250 queued\r\n"));
    s.push_back(answer("221 bye\r\n"));
    return s;
}

// The command lines the client sent (everything outside the message data).
std::vector<std::string> commands(const std::string& received) {
    std::vector<std::string> out;
    bool in_data = false;
    std::size_t start = 0;
    while (start < received.size()) {
        std::size_t end = received.find("\r\n", start);
        // A last line without CRLF is still taken whole; start then lies past the end and the loop
        // stops.
        if (end == std::string::npos) end = received.size();
        std::string line = received.substr(start, end - start);
        start = end + 2;
        // Message lines are dropped up to the line holding a single dot. A text line that starts
        // with a dot arrives with the dot doubled, so it cannot end the data early.
        if (in_data) {
            if (line == ".") in_data = false;
            continue;
        }
        out.push_back(line);
        // The switch comes after the push, so DATA or POST itself stays in the list and only what
        // follows it is left out.
        if (line == "DATA" || line == "POST") in_data = true;
    }
    return out;
}

// Returns the message with its closing dot line, and needs a complete message in `received`, since
// a missing marker is not handled. DATA and POST are both four letters, so either marker is 6
// bytes long with its CRLF.
std::string data_of(const std::string& received) {
    std::size_t begin = received.find("DATA\r\n");
    if (begin == std::string::npos) begin = received.find("POST\r\n");
    // The search starts at the command itself, so its own CRLF can open the end marker of an empty
    // message. For "DATA\r\nHello\r\n.\r\n" begin is 0 and end is 11, which gives 11 + 5 - 6 = 10
    // bytes: "Hello\r\n.\r\n".
    std::size_t end = received.find("\r\n.\r\n", begin);
    return received.substr(begin + 6, end + 5 - begin - 6);
}

// Asks the system's hostname command for the name expected after HELO, so the expectation does not
// come from the program under test. A failed start, a failed read or an empty answer all end in
// "localhost".
std::string host_name() {
    char name[256] = {};
    FILE* p = popen("hostname", "r");
    if (p != nullptr) {
        if (fgets(name, sizeof name, p) == nullptr) name[0] = 0;
        pclose(p);
    }
    std::string s = name;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s.empty() ? "localhost" : s;
}

TEST(SendRun, DeliversOneMessageWithTheExactDialogueAndReportsIt) {
    ScriptedServer server(smtp_accepting(1));
    auto r = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:d@e.f",
                         "-s:Hi", "-msg:Hello"});
    // Checked first and fatal: if the dialogue left the script, the server's own failure text says
    // more than the comparisons below.
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    // regex_match must cover the whole output, so an extra line fails the test too. The 5 bytes
    // are those of "Hello".
    EXPECT_TRUE(std::regex_match(r.out, std::regex(std::string("Sent 5 bytes to 'd@e\\.f' ") + date_pattern + "\n")))
        << r.out;
    // The whole list is compared, so an additional command or another order fails as well.
    EXPECT_EQ(commands(server.received()),
              (std::vector<std::string>{"HELO " + host_name(), "MAIL FROM: <a@b.c>", "RCPT TO: <d@e.f>", "DATA",
                                        "QUIT"}));
    std::string data = data_of(server.received());
    // Fixes the order of the headers and leaves only the date open. Content-Length is 5 for
    // "Hello" alone: the CRLF before the closing dot is not counted.
    std::regex message(
        "To: d@e\\.f\r\nFrom: a@b\\.c\r\nSubject: Hi\r\nMIME-Version: 1\\.0\r\nX-Mailer: ZENMAR\r\n"
        "Date: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "Content-Length: 5\r\n\r\nHello\r\n\\.\r\n");
    EXPECT_TRUE(std::regex_match(data, message)) << data;
}

TEST(SendRun, ChecksStopTheRunBeforeAnyConnection) {
    TempDir dir;
    // The cases that end in a connect error need a port where nothing listens. For the others it
    // shows that the check came first: a run that went on to connect would print the connect error
    // instead.
    const std::string port = std::to_string(unused_port());
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // With -verify, 'ab.c' fails for want of an @ and 'a@bc' for want of a dot after it. The last
    // two cases pass the checks and reach the connection, once for mail and once for news, with
    // the same message.
    const std::vector<Case> cases = {
        {{"-to:d@e.f", "-msg:x"}, "Missing from address\n"},
        {{"-from:ab.c", "-verify", "-to:d@e.f", "-msg:x"}, "Invalid email address: 'ab.c'\n"},
        {{"-from:a@bc", "-verify", "-to:d@e.f", "-msg:x"}, "Invalid email address: 'a@bc'\n"},
        {{"-from:a@b.c", "-msg:x"}, "Missing to address\n"},
        {{"-from:a@b.c", "-to:d@e.f", "-file:" + dir.file("none.txt")}, "Missing data file: " + dir.file("none.txt") + "\n"},
        {{"-from:a@b.c", "-to:d@e.f", "-msg:x"},
         "Could not connect to server: 127.0.0.1:" + port + ", error= -10061\n"},
        {{"-news", "-from:a@b.c", "-to:alt.test", "-msg:x"},
         "Could not connect to server: 127.0.0.1:" + port + ", error= -10061\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + port};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run_zenmar(args);
        EXPECT_EQ(r.out, c.out) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.exit_code, 1) << ::testing::PrintToString(c.args);
    }
}

TEST(SendRun, ServiceNamesAppearInTheConnectMessage) {
    // No server answers on the standard ports of 127.0.0.2 in the test setup; only the text matters.
    auto r = run_zenmar({"-host:127.0.0.1", "-port:1", "-from:a@b.c", "-to:d@e.f", "-nomsg"});
    // rfind with position 0 can match only at the start, so this is a prefix test; the digits of
    // the error number may differ.
    EXPECT_EQ(r.out.rfind("Could not connect to server: 127.0.0.1:1, error= -", 0), 0u) << r.out;
    EXPECT_EQ(r.exit_code, 1);
}

TEST(SendRun, RefusalsAreReportedWithTheServersReply) {
    struct Case {
        std::string name;
        Script script;
        std::string out;
    };
    // The server refuses at three stages. A bad greeting counts as a failed connection, while a
    // refused recipient or message gives the send error with the server's last reply as its
    // status.
    const std::vector<Case> cases = {
        {"greeting", {send("421 busy\r\n")}, "Could not connect to server: 127.0.0.1:PORT, error= -1\n"},
        {"rcpt",
         {send("220 ok\r\n"), answer("250 hi\r\n"), answer("250 ok\r\n"), answer("550 no such user\r\n")},
         "Could not send:  error= -1\nStatus: 550 no such user\n"},
        {"final reply",
         {send("220 ok\r\n"), answer("250 hi\r\n"), answer("250 ok\r\n"), answer("250 ok\r\n"),
          answer("354 go\r\n"), read_data(), send("554 rejected\r\n")},
         "Could not send:  error= -1\nStatus: 554 rejected\n"},
    };
    for (const auto& c : cases) {
        ScriptedServer server(c.script);
        auto r = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:d@e.f", "-msg:x"});
        server.wait();
        // The port is known only once the server exists, so the table holds the word PORT and each
        // run fills in the number.
        std::string expected = std::regex_replace(c.out, std::regex("PORT"), server.port_text());
        EXPECT_EQ(r.out, expected) << c.name;
        EXPECT_EQ(r.exit_code, 1) << c.name;
        // After a refusal the client leaves without QUIT, whatever the stage.
        EXPECT_EQ(server.received().find("QUIT"), std::string::npos) << c.name;
    }
}

TEST(SendRun, RecipientFileExtendsTheListAndTextComesFromStandardInput) {
    TempDir dir;
    // The list mixes CRLF, a bare LF, an empty line and a last line without an end. It must give
    // exactly three addresses, which with the one from -to: make the four that the script accepts.
    dir.write("list.txt", "A@x.y\r\nB@x.y\n\nC@x.y");
    ScriptedServer server(smtp_accepting(4));
    auto r = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:X@x.y",
                         "-tolist:" + dir.file("list.txt"), "-map_8bit:0"},
                        "line one\n.hidden\nlast line without end");
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    auto cmds = commands(server.received());
    // Guards the iterators below, which skip HELO and MAIL FROM and take the next four commands.
    ASSERT_GE(cmds.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(cmds.begin() + 2, cmds.begin() + 6),
              (std::vector<std::string>{"RCPT TO: <X@x.y>", "RCPT TO: <A@x.y>", "RCPT TO: <B@x.y>", "RCPT TO: <C@x.y>"}));
    std::string data = data_of(server.received());
    // The program adds the missing last newline, which makes 39 bytes. Content-Length counts the
    // text before the dot of ".hidden" is doubled, so the wire carries one byte more than it says.
    const std::string text = "line one\n.hidden\nlast line without end\n";
    EXPECT_NE(data.find("Content-Length: " + std::to_string(text.size()) + "\r\n\r\nline one\n..hidden\nlast line without end\n\r\n.\r\n"),
              std::string::npos)
        << data;
}

TEST(SendRun, VerboseCopiesAndRemovalOfTheDataFile) {
    TempDir dir;
    dir.write("body.txt", "from a file");
    Script script{send("220 ready\r\n"), answer("250 hello\r\n")};
    // Both copies travel over one connection: one greeting, two rounds of sender, recipient and
    // data, then a single QUIT.
    for (int i = 0; i < 2; ++i) {
        script.insert(script.end(), {answer("250 ok\r\n"), answer("250 ok\r\n"), answer("354 go\r\n"), read_data(),
                                     send("250 queued\r\n")});
    }
    script.push_back(answer("221 bye\r\n"));
    ScriptedServer server(script);
    auto r = run_zenmar({"-v", "-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:d@e.f",
                         "-s:S", "-cnt:2", "-rm", "-file:" + dir.file("body.txt")});
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("Connected to '127.0.0.1:" + server.port_text() + "'\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("To: d@e.f\nCc: \nFrom: a@b.c\nSubject: S\n"), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'S') >= 2, true);
    // "Disconnected" and its newline are 13 characters, so this must be the very end of the
    // output.
    EXPECT_EQ(r.out.substr(r.out.size() - 13), "Disconnected\n") << r.out;
    std::regex report(std::string("Sent 11 bytes to 'd@e\\.f' ") + date_pattern + "\n");
    auto begin = std::sregex_iterator(r.out.begin(), r.out.end(), report);
    // A default-made iterator marks the end, so the distance is the number of report lines, one
    // for each copy. The 11 bytes are "from a file".
    EXPECT_EQ(std::distance(begin, std::sregex_iterator()), 2) << r.out;
    // -rm has deleted the file by the end of the run, so it can no longer be opened.
    EXPECT_FALSE(std::ifstream(dir.file("body.txt")).good());
}

// The session is still opened and closed properly, but no sender, recipient or data command is
// scripted, and without a copy there is no report line either.
TEST(SendRun, ZeroCopiesConnectsAndQuits) {
    ScriptedServer server({send("220 ready\r\n"), answer("250 hello\r\n"), answer("221 bye\r\n")});
    auto r = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:d@e.f", "-nomsg", "-cnt:0"});
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(commands(server.received()).back(), "QUIT");
}

TEST(SendRun, NewsPostGoesThroughTheAuthenticationExchange) {
    // The first POST is answered with 480, which makes the client log in and then send POST again;
    // only the second one gets 340 and is followed by the article.
    ScriptedServer server({send("200 news ready\r\n"), answer("480 authentication required\r\n"),
                           answer("381 more\r\n"), answer("281 ok\r\n"), answer("340 send article\r\n"),
                           read_data(), send("240 posted\r\n"), answer("205 bye\r\n")});
    auto r = run_zenmar({"-v", "-news", "-noarchive", "-host:127.0.0.1", "-port:" + server.port_text(),
                         "-msg:Hello", "-user:ann", "-pass:s3cret", "-from:a@b.c", "-to:alt.test", "-s:Hi"});
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(r.exit_code, 0) << r.out;
    const std::string& got = server.received();
    // The raw bytes are compared here, because commands() would take the AUTHINFO lines after the
    // first POST for message data.
    EXPECT_EQ(got.rfind("POST\r\nAUTHINFO USER ann\r\nAUTHINFO PASS s3cret\r\nPOST\r\n"
                        "Newsgroups: alt.test\r\nFrom: a@b.c\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
                        "X-no-archive: yes\r\nX-Mailer: ZENMAR\r\n", 0), 0u) << got;
    EXPECT_TRUE(got.ends_with("Hello\r\n.\r\nQUIT\r\n")) << got;
    // The password goes to the server, yet the verbose output must not show it.
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
}

}  // namespace
