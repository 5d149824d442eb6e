// The mailbox run in plain text, run as a user would: the count line, the listing, the brief
// listing, a message range, deletion, the -masq filter and every failure of a session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

using namespace testing_support;
using namespace mailbox_testing;

// What a message row shows in plain text without -br: number, header lines, an empty line,
// the text, and the three line ends after it (text, message, row).
std::string full_row(int row, const std::string& header_lines, const std::string& text) {
    // The header lines already end in a line feed, so the one added here makes the empty line. The
    // row number is the position in the output and not the message number: with -msg:2 the second
    // message is shown as row 1.
    return std::to_string(row) + ". " + header_lines + "\n" + text + "\n\n\n";
}

const std::string kHelloHeaders =
    "Subject: Hello\n"
    "Date: Fri, 16 Jan 1998 10:20:30 +0100\n"
    "From: Bob <bob@example.com>\n"
    "To: Ann <ann@example.com>\n";
const std::string kNewsHeaders =
    "Subject: Re: News\n"
    "Date: Sat, 17 Jan 1998 08:00:00 +0100\n"
    "From: Carol <carol@example.com>\n"
    "To: joe@example.com (Joe)\n";

// A run against a mailbox holding kHello and kNews.
struct Listing {
    const char* what;
    std::vector<std::string> options;
    std::vector<int> retrieved;         // message numbers fetched, in order
    bool brief = false;                 // fetched with TOP
    std::vector<std::string> after;     // commands after the retrievals, QUIT included
    std::string out;
};

// Each case builds the server's script and the expected command text side by side, then compares
// the commands received and the whole output. A change in the order of commands therefore fails
// even if the output stays the same.
TEST(MailboxRunConsole, ListingsOfATwoMessageMailbox) {
    // The message arrives with three dots at the start of its last line; the first is the stuffed
    // dot of POP3 and is removed, which leaves "..dots".
    const std::string both = full_row(1, kHelloHeaders, "Hi Ann,\nsee you.\n") +
                             full_row(2, kNewsHeaders, "..dots <b>and</b> & more\n");
    // The count line appears only without -rm and -masq. With -masq both messages are still
    // fetched and just one or none is shown, so -rm deletes the hidden ones too. With -rm and -br
    // nothing is fetched, and deletion runs from the highest number down.
    const Listing listings[] = {
        {"whole mailbox", {}, {1, 2}, false, {"QUIT"},
         "There are: 2 messages waiting\n" + both},
        {"brief listing", {"-br"}, {1, 2}, true, {"QUIT"},
         "There are: 2 messages waiting\n1. " + kHelloHeaders + "\n2. " + kNewsHeaders + "\n"},
        {"one message by number", {"-msg:2"}, {2}, false, {"QUIT"},
         "There are: 2 messages waiting\n" +
             full_row(1, kNewsHeaders, "..dots <b>and</b> & more\n")},
        {"number beyond the count", {"-msg:5"}, {}, false, {"QUIT"},
         "There are: 2 messages waiting\n"},
        {"number beyond the count with -rm deletes nothing", {"-msg:5", "-rm"}, {}, false,
         {"QUIT"}, ""},
        {"deletion after the listing, highest first", {"-rm"}, {1, 2}, false,
         {"DELE 2", "DELE 1", "QUIT"},
         both + "Delete message #2\nDelete message #1\n"},
        {"deletion with -br lists nothing", {"-rm", "-br"}, {}, false,
         {"DELE 2", "DELE 1", "QUIT"}, "Delete message #2\nDelete message #1\n"},
        {"deletion of one message", {"-msg:1", "-rm", "-br"}, {}, false, {"DELE 1", "QUIT"},
         "Delete message #1\n"},
        {"masq by angle-bracket name", {"-masq:Ann"}, {1, 2}, false, {"QUIT"},
         full_row(1, kHelloHeaders, "Hi Ann,\nsee you.\n")},
        {"masq by parenthesised name", {"-masq:Joe", "-br"}, {1, 2}, true, {"QUIT"},
         "1. " + kNewsHeaders + "\n"},
        {"masq compares letter case", {"-masq:ann"}, {1, 2}, false, {"QUIT"}, ""},
        {"masq and -rm delete what was not shown", {"-masq:Ann", "-rm"}, {1, 2}, false,
         {"DELE 2", "DELE 1", "QUIT"},
         full_row(1, kHelloHeaders, "Hi Ann,\nsee you.\n") +
             "Delete message #2\nDelete message #1\n"},
    };
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.what);
        Script script = session_start(2);
        std::string sent = login_commands();
        // The script gets the same retrieval answers for a full and a brief fetch; only the
        // expected commands depend on the brief flag.
        for (int n : l.retrieved) {
            add_retrieval(script, n, n == 1 ? kHello : kNews);
            sent += retrieval_commands(n, l.brief);
        }
        // Each command after the retrievals needs exactly one answer in the script, so answer and
        // expected text are added together.
        for (const std::string& command : l.after) {
            script.push_back(answer(command == "QUIT" ? "+OK bye\r\n" : "+OK deleted\r\n"));
            sent += command + "\r\n";
        }
        ScriptedServer server(script);
        ProgramResult result = run_zenmar(reader_args(server.port(), l.options));
        // The server's dialogue has to be over before its received text is compared, and a failed
        // script stops the case here with its own message.
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(server.received(), sent);
        EXPECT_EQ(result.out, l.out);
        EXPECT_EQ(result.exit_code, 0);
    }
}

TEST(MailboxRunConsole, EmptyMailboxSaysNo) {
    // The greeting comes first, followed by one answer each for USER, PASS, STAT and QUIT. With a
    // count of 0 the run goes from STAT straight to QUIT.
    ScriptedServer server(
        {send("+OK hi\r\n"), answer("+OK\r\n"), answer("+OK\r\n"), answer("+OK 0 0\r\n"),
         answer("+OK bye\r\n")});
    ProgramResult result = run_zenmar(reader_args(server.port()));
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.out, "There are: NO messages waiting\n");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(server.received(), login_commands() + "QUIT\r\n");
}

// Refusals the run goes on after: STAT refused (count 0), a failed retrieval (the row shows the
// default values), a refused DELE.
TEST(MailboxRunConsole, RefusalsTheRunSurvives) {
    {
        // A refused STAT is handled as a count of 0: the output is the same as for an empty
        // mailbox, and the exit code stays 0.
        SCOPED_TRACE("STAT refused");
        ScriptedServer server({send("+OK hi\r\n"), answer("+OK\r\n"), answer("+OK\r\n"),
                               answer("-ERR mailbox locked\r\n"), answer("+OK bye\r\n")});
        ProgramResult result = run_zenmar(reader_args(server.port()));
        ASSERT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(result.out, "There are: NO messages waiting\n");
        EXPECT_EQ(result.exit_code, 0);
    }
    {
        SCOPED_TRACE("retrieval refused, DELE refused");
        // The three answers added here meet LIST 1, DELE 1 and QUIT in that order.
        Script script = session_start(1);
        script.push_back(answer("-ERR no such message\r\n"));
        script.push_back(answer("-ERR cannot delete\r\n"));
        script.push_back(answer("+OK bye\r\n"));
        ScriptedServer server(script);
        ProgramResult result = run_zenmar(reader_args(server.port(), {"-rm"}));
        ASSERT_TRUE(server.wait()) << server.failure();
        // The refused LIST ends the retrieval, so no command to fetch the text follows, yet the
        // message is still deleted because -rm was given.
        EXPECT_EQ(server.received(), login_commands() + "LIST 1\r\nDELE 1\r\nQUIT\r\n");
        // "Delete message #1" is printed even though the server refuses the DELE, so the line
        // reports the attempt and not its success.
        EXPECT_EQ(result.out,
                  full_row(1,
                           "Subject: [no subject]\nDate: [unknown]\nFrom: [unknown]\n"
                           "To: [unknown]\n",
                           "") +
                      "Delete message #1\n");
        EXPECT_EQ(result.exit_code, 0);
    }
}

// One session that breaks off during login. The expected commands stop at the one that failed,
// without a QUIT after it.
struct Failure {
    const char* what;
    Script server;                   // empty: nothing listens
    std::vector<std::string> args;   // after -host: and -port:
    std::string sent;
    std::string out;
};

TEST(MailboxRunConsole, FailuresEndTheRunWithCodeOne) {
    // A negative greeting is reported as a failed connection with error 0 before any command is
    // sent. A refused USER or PASS prints the server's reply and one more line end. If the server
    // closes without a reply there is no text to print, so only that line end remains.
    const Failure failures[] = {
        {"negative greeting", {send("-ERR too busy\r\n")}, {"-user:ann", "-pass:secret"}, "",
         "Could not connect to: 127.0.0.1, error= 0\n"},
        {"USER refused", {send("+OK hi\r\n"), answer("-ERR unknown user\r\n")},
         {"-user:ann", "-pass:secret"}, "USER ann\r\n", "-ERR unknown user\n\n"},
        {"PASS refused", {send("+OK hi\r\n"), answer("+OK\r\n"), answer("-ERR bad password\r\n")},
         {"-user:ann", "-pass:secret"}, "USER ann\r\nPASS secret\r\n", "-ERR bad password\n\n"},
        {"connection closed at login", {send("+OK hi\r\n"), read_line()},
         {"-user:ann", "-pass:secret"}, "USER ann\r\n", "\n"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        ScriptedServer server(f.server);
        std::vector<std::string> args{"-host:127.0.0.1", "-port:" + server.port_text()};
        args.insert(args.end(), f.args.begin(), f.args.end());
        ProgramResult result = run_zenmar(args);
        // The result of the wait isn't asserted here; the output, the exit code and the commands
        // received decide the case.
        server.wait();
        EXPECT_EQ(result.out, f.out);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(server.received(), f.sent);
    }
}

TEST(MailboxRunConsole, FailuresBeforeAnyDialogue) {
    // Nothing listens on this port, so the connection itself fails. The message then carries error
    // -10061, unlike the 0 shown after a negative greeting.
    const std::string port = "-port:" + std::to_string(unused_port());
    ProgramResult refused =
        run_zenmar({"-host:127.0.0.1", port, "-user:ann", "-pass:secret"});
    EXPECT_EQ(refused.out, "Could not connect to: 127.0.0.1, error= -10061\n");
    EXPECT_EQ(refused.exit_code, 1);

    // The port is still without a listener, yet the output is about the password and not the
    // connection: the check for a password comes before the attempt to connect.
    ProgramResult no_password = run_zenmar({"-host:127.0.0.1", port, "-user:ann"});
    EXPECT_EQ(no_password.out, "Missing password\n");
    EXPECT_EQ(no_password.exit_code, 1);
}

// With -v both sides of the dialogue are printed. The PASS line appears without its argument,
// although the command sent to the server carries the password.
TEST(MailboxRunConsole, TraceNeverShowsThePassword) {
    Script script = session_start(0);
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    ProgramResult result = run_zenmar(reader_args(server.port(), {"-v"}));
    ASSERT_TRUE(server.wait()) << server.failure();
    // The STAT answer holds two numbers, 0 and 4096. The count line follows the first, so the run
    // reports no messages despite the second.
    EXPECT_EQ(result.out,
              "+OK POP3 ready\nUSER ann\n+OK ann\nPASS\n+OK logged in\nSTAT\n+OK 0 4096\n"
              "There are: NO messages waiting\nQUIT\n+OK bye\n");
    EXPECT_EQ(result.out.find("secret"), std::string::npos);
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
