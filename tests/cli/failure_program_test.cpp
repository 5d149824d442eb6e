// How a run that fails ends: exit code 1, its line on standard output (the lines of old byte for
// byte), and one line on standard error that says in words what happened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/tcp_connection.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

const std::string kHelo = "HELO " + net::TcpConnection::local_host_name() + "\r\n";

struct Expected {
    std::string out;
    std::string err;
};

// Both streams are compared whole, so an extra line on either one fails the case. The EXPECT forms
// let all three differences show up in one report.
void expect_failure(const ProgramResult& run, const Expected& expected) {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, expected.err);
}

// What stops a run before it connects anywhere: the server on the port named sees no connection.
TEST(FailureProgram, RunsThatCannotDoWhatWasAskedStopBeforeConnecting) {
    TempDir dir;
    dir.write("note.txt", "a note\n");
    // A directory exists but cannot be read as a file, which separates the "cannot be read"
    // messages from the "not found" ones that the missing path brings out.
    std::filesystem::create_directory(dir.file("folder"));
    const std::string note = dir.file("note.txt"), folder = dir.file("folder");
    const std::string missing = dir.file("missing.pdf");
    // With an empty list of scripts this server expects no connection; the wait at the end of the
    // test checks that none of the runs made one.
    ScriptedServer nobody(std::vector<Script>{});
    // This vector hides the script step send inside the test, so a step of that name cannot be
    // written here without its namespace.
    const std::vector<std::string> send = {"-host:127.0.0.1", "-port:" + nobody.port_text(),
                                           "-from:a@b.c", "-to:d@e.f", "-nomsg"};
    // Takes the arguments by value, so the shared list stays unchanged from one case to the next.
    const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        const char* title;
        std::vector<std::string> args;
        Expected expected;
    };
    // The rows built by with() would be complete send commands without their last arguments, so
    // the added option alone is what stops the run. The last two rows bring their own arguments,
    // because there something is left out.
    const Case cases[] = {
        // A message goes with every file asked for, or not at all.
        {"one of two attachments missing", with(send, {"-a:" + note, "-a:" + missing}),
         {"Attachment not found: " + missing + "\n",
          "zenmar: attachment not found: " + missing + "\n"}},
        {"an attachment that is a directory", with(send, {"-a:" + folder}),
         {"Attachment cannot be read: " + folder + "\n",
          "zenmar: attachment cannot be read: " + folder + "\n"}},
        {"-dir: in a directory that is not there", with(send, {"-dir:" + missing + "/*.pdf"}),
         {"Attachment not found: " + missing + "/*.pdf\n",
          "zenmar: attachment not found: " + missing + "/*.pdf\n"}},
        {"-cnt: not a number", with(send, {"-cnt:abc"}),
         {"Invalid number of copies: 'abc'\n", "zenmar: invalid number of copies: 'abc'\n"}},
        {"-cnt: zero", with(send, {"-cnt:0"}),
         {"Invalid number of copies: '0'\n", "zenmar: invalid number of copies: '0'\n"}},
        {"-cnt: negative", with(send, {"-cnt:-3"}),
         {"Invalid number of copies: '-3'\n", "zenmar: invalid number of copies: '-3'\n"}},
        {"-cnt: the last one counts", with(send, {"-cnt:2", "-cnt:2x"}),
         {"Invalid number of copies: '2x'\n", "zenmar: invalid number of copies: '2x'\n"}},
        {"-tolist: missing", with(send, {"-tolist:" + missing}),
         {"Recipient list not found: " + missing + "\n",
          "zenmar: recipient list not found: " + missing + "\n"}},
        {"-tolist: a directory", with(send, {"-tolist:" + folder}),
         {"Recipient list cannot be read: " + folder + "\n",
          "zenmar: recipient list cannot be read: " + folder + "\n"}},
        {"-file: a directory", with(send, {"-file:" + folder}),
         {"Data file cannot be read: " + folder + "\n",
          "zenmar: data file cannot be read: " + folder + "\n"}},
        // Nothing is done that could not be reported: the line can only go to standard error.
        {"-log: in a directory that is not there", with(send, {"-log:" + missing + "/run.log"}),
         {"", "zenmar: cannot open the log file " + missing +
                  "/run.log: No such file or directory\n"}},
        // The lines of old stay as they were and get their words.
        {"no recipient", {"-from:a@b.c", "-nomsg"},
         {"Missing to address\n", "zenmar: missing to address\n"}},
        {"a reader without a password",
         {"-host:127.0.0.1", "-port:" + nobody.port_text(), "-user:ann"},
         {"Missing password\n", "zenmar: missing password\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        expect_failure(run_zenmar(c.args), c.expected);
    }
    // The missing path served as an attachment, a recipient list and the directory of a log file;
    // a run must not have created it on the way.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(nobody.wait()) << nobody.failure();
}

// One row of a table of server failures. The port is known only once the server has been started,
// so the expected texts carry a mark in its place.
struct ServerCase {
    const char* title;
    Script script;                  // empty: no server (a port nobody listens on)
    std::vector<std::string> more;  // further arguments
    Expected expected;              // ${port} stands for the server's port
};

// Sends a short message to the case's server and expects the run to fail as the case says.
void expect_server_failure(const ServerCase& c) {
    SCOPED_TRACE(c.title);
    std::unique_ptr<ScriptedServer> server;
    // Stays in use when the script is empty: nobody listens there, so the connection is refused.
    // Otherwise the port of the started server replaces it.
    std::string port = std::to_string(unused_port());
    if (!c.script.empty()) {
        server = std::make_unique<ScriptedServer>(c.script);
        port = server->port_text();
    }
    std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + port, "-from:a@b.c",
                                     "-to:d@e.f", "-msg:Hello"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    const auto placed = [&port](std::string text) {
        const std::string mark = "${port}";
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), port);
        return text;
    };
    expect_failure(run_zenmar(args), {placed(c.expected.out), placed(c.expected.err)});
    if (server) {
        EXPECT_TRUE(server->wait()) << server->failure();
    }
}

// The words of a connection that could not be made or a server that ended the dialogue; the
// standard output lines with their error numbers stay as they were.
TEST(FailureProgram, ServerFailuresAreSaidInWords) {
    // The pauses of 3 seconds outlast the limits of 1 second, so the run has to give up first. In
    // "220-hello" the hyphen announces a further line of the same reply, which never comes; that
    // makes the greeting incomplete rather than absent, with another error number and other words.
    // The refusals come at the reply to RCPT TO and at the reply after the message data, and in
    // both the server's own line must appear on both streams.
    const ServerCase cases[] = {
        {"connection refused", {}, {},
         {"Could not connect to server: 127.0.0.1:${port}, error= -10061\n",
          "zenmar: connection refused by 127.0.0.1 port ${port}\n"}},
        {"silent server", {pause(std::chrono::milliseconds(3000))}, {"-replytimeout:1"},
         {"Could not connect to server: 127.0.0.1:${port}, error= -1\n",
          "zenmar: timed out after 1 s waiting for the greeting\n"}},
        {"reply not ended", {send("220-hello\r\n"), pause(std::chrono::milliseconds(3000))},
         {"-timeout:1"},
         {"Timed out: the server did not complete its reply within 1 seconds\n"
          "Could not connect to server: 127.0.0.1:${port}, error= -10060\n",
          "zenmar: timed out after 1 s waiting for the end of the greeting\n"}},
        {"recipient refused",
         {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
          answer("550 5.1.1 no such user\r\n")},
         {},
         {"Could not send:  error= -1\nStatus: 550 5.1.1 no such user\n",
          "zenmar: the server refused RCPT TO: <d@e.f>: 550 5.1.1 no such user\n"}},
        {"message refused",
         {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
          answer("250 ok\r\n"), answer("354 go ahead\r\n"), read_data(),
          send("554 5.7.1 rejected as spam\r\n")},
         {},
         {"Could not send:  error= -1\nStatus: 554 5.7.1 rejected as spam\n",
          "zenmar: the server refused the message: 554 5.7.1 rejected as spam\n"}},
    };
    for (const ServerCase& c : cases) expect_server_failure(c);
}

TEST(FailureProgram, AConnectionResetIsSaidInWords) {
#ifdef _WIN32
    GTEST_SKIP() << "wine reports a connection the server reset as one it closed in order";
#endif
    // The server greets and reads one line before it resets, so the connection had been made.
    // Standard output still speaks of a failure to connect, and the words on standard error tell
    // the two apart.
    expect_server_failure(
        {"connection reset", {send("220 ready\r\n"), read_line(), reset_connection()}, {},
         {"Could not connect to server: 127.0.0.1:${port}, error= -10054\n",
          "zenmar: connection reset by the server\n"}});
}

TEST(FailureProgram, AnUnknownHostIsNamed) {
    // Names under .invalid are reserved and do not resolve, so the port can be fixed at 25: the
    // run fails before it could connect to anything.
    const ProgramResult run = run_zenmar({"-host:mail.example.invalid", "-port:25",
                                          "-from:a@b.c", "-to:d@e.f", "-nomsg"});
    expect_failure(run, {"Could not connect to server: mail.example.invalid:25, error= -11001\n",
                         "zenmar: host name not found: mail.example.invalid\n"});
}

// A run that goes well writes nothing on standard error.
TEST(FailureProgram, ASuccessfulSendSaysNothingOnStandardError) {
    TempDir dir;
    dir.write("note.txt", "a note\n");
    ScriptedServer server({send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
                           answer("250 ok\r\n"), answer("354 go ahead\r\n"), read_data(),
                           send("250 queued\r\n"), answer("221 bye\r\n")});
    // "-cnt:+1" is a valid count, unlike the ones refused in the first test, and the script has
    // replies for exactly one message. The size in the "Sent" line is left open because the
    // attachment adds to the 5 bytes of text.
    const ProgramResult run =
        run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(), "-from:a@b.c", "-to:d@e.f",
                    "-msg:Hello", "-a:" + dir.file("note.txt"), "-cnt:+1"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(run.out.starts_with("Sent ")) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(server.wait()) << server.failure();
}

// A server that hangs up before its reply to the data leaves the message unconfirmed: the run
// reports it as it always has, but ends with exit code 1 and says why.
TEST(FailureProgram, AServerThatHangsUpBeforeAcceptingTheMessageFailsTheRun) {
    struct Case {
        const char* title;
        Script script;
        std::vector<std::string> more;
    };
    // The first and the last case close before any greeting, once for mail and once for news; the
    // middle one closes at the latest moment, after the whole message was read but before a reply
    // to it. All three must end in the same way.
    const Case cases[] = {
        {"mail, closed at once", {close_connection()}, {}},
        {"mail, closed after the data",
         {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 ok\r\n"),
          answer("250 ok\r\n"), answer("354 go ahead\r\n"), read_data(), close_connection()},
         {}},
        {"news, closed at once", {close_connection()}, {"-news"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedServer server(c.script);
        std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + server.port_text(),
                                         "-from:a@b.c", "-to:d@e.f", "-msg:Hello"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ProgramResult run = run_zenmar(args);
        EXPECT_EQ(run.exit_code, 1);
        // Standard output looks like that of a successful send, so the exit code and the line on
        // standard error are what tells a caller that the message was not accepted.
        EXPECT_TRUE(run.out.starts_with("Sent 5 bytes to 'd@e.f' ")) << run.out;
        EXPECT_EQ(run.err,
                  "zenmar: the server closed the connection before it accepted the message\n");
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

// The greeting and the replies to USER, PASS and STAT. Each caller appends the replies its case
// needs after that; stat_reply sets how many messages the run believes are waiting.
Script pop3_login(const std::string& stat_reply) {
    return {send("+OK ready\r\n"), answer("+OK ann\r\n"), answer("+OK logged in\r\n"),
            answer(stat_reply)};
}

TEST(FailureProgram, TheReaderSaysWhatWentWrong) {
    TempDir dir;
    // The directory is never created, so opening the file for writing must fail.
    const std::string unwritable = dir.file("missing") + "/saved.txt";
    // The text carries neither a Date nor a To header, which is why the expected output shows
    // "[unknown]" for both. The line with a single dot ends the reply.
    const std::string message = "Subject: hi\r\nFrom: bob@example.com\r\n\r\nbody\r\n.\r\n";
    struct Case {
        const char* title;
        Script script;
        std::vector<std::string> more;
        Expected expected;
        // All that the client sent, compared exactly. This is what shows that a command was left
        // out, such as DELE or QUIT after a failed save.
        std::string received;
    };
    // Ends at the refused password: the run must stop there and send neither STAT nor QUIT.
    Script refused = {send("+OK ready\r\n"), answer("+OK ann\r\n"),
                      answer("-ERR invalid password\r\n")};
    // Two messages are waiting, and the added reply is for QUIT. The cases for message 5 and
    // message 0 share this script, one above the range 1 to 2 and one below it.
    Script beyond = pop3_login("+OK 2 4096\r\n");
    beyond.push_back(answer("+OK bye\r\n"));
    // Not saved, not deleted: the connection is dropped without QUIT, so no DELE takes effect.
    Script save = pop3_login("+OK 1 40\r\n");
    // The replies to LIST 1 and RETR 1. After them the server reads until the client closes, so a
    // DELE or QUIT sent after the failed save would show up in what it received.
    save.push_back(answer("+OK 1 40\r\n"));
    save.push_back(answer("+OK\r\n" + message));
    save.push_back(read_to_close());
    // The run goes on to QUIT, so the other deletions take effect; the exit code says one failed.
    Script undeleted = pop3_login("+OK 2 80\r\n");
    // With -br the messages are taken from the last to the first, so this refusal meets DELE 2 and
    // the next reply meets DELE 1. The run must carry on after the refusal and still end with exit
    // code 1.
    undeleted.push_back(answer("-ERR cannot delete\r\n"));
    undeleted.push_back(answer("+OK deleted\r\n"));
    undeleted.push_back(answer("+OK bye\r\n"));
    // The expected commands follow the scripts step by step. In the save case -rm asks for a
    // deletion as well, yet the commands end with RETR 1: a message that could not be saved must
    // stay in the mailbox.
    const Case cases[] = {
        {"deletion refused", undeleted, {"-rm", "-br"},
         {"Delete message #2\nDelete message #1\n",
          "zenmar: the server refused DELE 2: -ERR cannot delete\n"},
         "USER ann\r\nPASS secret\r\nSTAT\r\nDELE 2\r\nDELE 1\r\nQUIT\r\n"},
        {"login refused", refused, {},
         {"-ERR invalid password\n\n", "zenmar: the server refused PASS: -ERR invalid password\n"},
         "USER ann\r\nPASS secret\r\n"},
        {"message beyond the count", beyond, {"-msg:5"},
         {"There are: 2 messages waiting\nMessage 5 not found: the mailbox holds 2 messages\n",
          "zenmar: message 5 not found: the mailbox holds 2 messages\n"},
         "USER ann\r\nPASS secret\r\nSTAT\r\nQUIT\r\n"},
        {"message 0", beyond, {"-msg:0"},
         {"There are: 2 messages waiting\nMessage 0 not found: the mailbox holds 2 messages\n",
          "zenmar: message 0 not found: the mailbox holds 2 messages\n"},
         "USER ann\r\nPASS secret\r\nSTAT\r\nQUIT\r\n"},
        {"save file cannot be opened", save, {"-file:" + unwritable, "-rm"},
         {"1. Subject: hi\nDate: [unknown]\nFrom: bob@example.com\nTo: [unknown]\n\n"
          "Message 1 could not be saved to " + unwritable +
              ": the file cannot be opened for writing\n",
          "zenmar: message 1 could not be saved to " + unwritable +
              ": the file cannot be opened for writing\n"},
         "USER ann\r\nPASS secret\r\nSTAT\r\nLIST 1\r\nRETR 1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case gets a server of its own, so the commands received belong to one run alone.
        ScriptedServer server(c.script);
        std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + server.port_text(),
                                         "-user:ann", "-pass:secret"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        expect_failure(run_zenmar(args), c.expected);
        EXPECT_TRUE(server.wait()) << server.failure();
        EXPECT_EQ(server.received(), c.received);
    }
}

}  // namespace
