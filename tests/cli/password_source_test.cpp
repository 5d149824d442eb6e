// Where the password of a run comes from: the choice among -pass:, -passfile: and the
// environment, the first line of a password file, the refusal of files other users can read,
// and runs that log in with the password of each source.
#include "cli/password_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "net/tcp_connection.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

TEST(PasswordSource, ArgumentThenFileThenEnvironment) {
    struct Case {
        const char* argument;
        const char* file;
        const char* environment;  // null: not set
        PasswordSource expected;
    };
    // The first source that is not empty wins, in the order of the parameters. An argument or file
    // that was not given is the empty string; only the environment can be null, and null and empty
    // both count as no password.
    const Case cases[] = {
        {"pw", "pw.txt", "env", PasswordSource::argument},
        {"pw", "", nullptr, PasswordSource::argument},
        {"", "pw.txt", "env", PasswordSource::file},
        {"", "", "env", PasswordSource::environment},
        {"", "", "", PasswordSource::none},  // set, but to nothing
        {"", "", nullptr, PasswordSource::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_password_source(c.argument, c.file, c.environment), c.expected)
            << c.argument << "|" << c.file << "|" << (c.environment ? c.environment : "(unset)");
}

TEST(PasswordSource, FirstLineLosesItsLineEndOnly) {
    // A carriage return goes only as part of the line end: the one in "cr\rinside" stays, as do
    // blanks and tabs. An empty first line gives an empty result; the search does not move on to
    // the next line.
    const std::pair<std::string, std::string> cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\nsecond line\r\n", "s3cret"},
        {"no line end", "no line end"},
        {" blanks kept \t\n", " blanks kept \t"},
        {"cr\rinside\n", "cr\rinside"},
        {"\nafter an empty line", ""},
        {"", ""},
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(first_line(text), line) << text;
}

const std::string kPrivate = "private";  // the name of a mode 600 password file

ProgramResult run_with(const ScriptedServer& server, const TempDir& dir,
                       std::vector<std::string> args, std::map<std::string, std::string> env) {
    // The tables are built before the temporary directory exists, so a bare "-passfile:" stands
    // for the file in it and gets its path here. An argument that already carries a path is not
    // equal to it and stays as it is.
    for (std::string& arg : args)
        if (arg == "-passfile:") arg += dir.file(kPrivate);
    args.insert(args.begin(), {"-host:127.0.0.1", "-port:" + server.port_text()});
    ProgramRun run;
    run.args = args;
    run.env = env;
    return run_zenmar(run);
}

TEST(PasswordSource, EveryLoginTakesThePasswordOfItsSource) {
    const Script pop3{send("+OK ready\r\n"), answer("+OK\r\n"), answer("+OK\r\n"),
                      answer("+OK 0 0\r\n"), answer("+OK bye\r\n")};
    // The 480 to the first POST is what brings out the login: the user name gets 381, the password
    // 281, and then POST is sent a second time.
    const Script news{send("200 ready\r\n"), answer("480 who\r\n"), answer("381 pass\r\n"),
                      answer("281 ok\r\n"), answer("340 send\r\n"), read_data(),
                      send("240 posted\r\n"), answer("205 bye\r\n")};
    const Script smtp{send("220 ready\r\n"), answer("250-mail\r\n250 AUTH PLAIN\r\n"),
                      answer("235 ok\r\n"), answer("250 ok\r\n"), answer("250 ok\r\n"),
                      answer("354 go\r\n"), read_data(), send("250 queued\r\n"),
                      answer("221 bye\r\n")};
    // The name differs from machine to machine, so the expected text asks the same function for
    // it.
    const std::string ehlo = "EHLO " + net::TcpConnection::local_host_name() + "\r\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        Script server;
        std::string received;  // the start of what the server took
    };
    const std::vector<Case> cases = {
        {"the file's first line", {"-user:ann", "-passfile:"}, {{"ZENMAR_PASSWORD", "env"}}, pop3,
         "USER ann\r\nPASS from file\r\nSTAT\r\n"},
        {"the environment", {"-user:ann"}, {{"ZENMAR_PASSWORD", "from env"}}, pop3,
         "USER ann\r\nPASS from env\r\nSTAT\r\n"},
        {"-pass: before a file that is not even there",
         {"-user:ann", "-pass:given", "-passfile:/nonexistent/pw"}, {}, pop3,
         "USER ann\r\nPASS given\r\nSTAT\r\n"},
        {"news AUTHINFO",
         {"-news", "-from:a@b.c", "-to:alt.test", "-msg:x", "-user:ann", "-passfile:"}, {}, news,
         "POST\r\nAUTHINFO USER ann\r\nAUTHINFO PASS from file\r\nPOST\r\n"},
        {"SMTP AUTH",
         {"-from:a@b.c", "-to:d@e.f", "-msg:x", "-login:ann", "-plainauth", "-passfile:"}, {},
         smtp, ehlo + "AUTH PLAIN AGFubgBmcm9tIGZpbGU=\r\nMAIL FROM: <a@b.c>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The carriage return and the second line are there to show that neither reaches the
        // server: the expected command is PASS from file with a single line end. The rows that
        // take another source have this file too, but do not name it.
        dir.write(kPrivate, "from file\r\nsecond line\n");
        // Without mode 0600 the outcome would depend on the umask, and a file that others can read
        // is refused.
        ASSERT_EQ(::chmod(dir.file(kPrivate).c_str(), 0600), 0);
        ScriptedServer server(c.server);
        const ProgramResult result = run_with(server, dir, c.args, c.env);
        // What was received is compared only once the script has run to its end. A failure here
        // ends the whole test, not just this row.
        ASSERT_TRUE(server.wait()) << server.failure() << "\n" << result.out;
        EXPECT_EQ(result.exit_code, 0) << result.out;
        // Only the start is compared, up to the first command after the login. If the server took
        // less than that, substr gives a shorter text and the check fails.
        EXPECT_EQ(server.received().substr(0, c.received.size()), c.received);
    }
}

TEST(PasswordSource, AFileOthersCanReadOrThatIsNoFileRefusesTheRunBeforeItConnects) {
    struct Case {
        const char* name;
        std::string file;  // in the test's directory
        mode_t mode;       // of a regular file written there; 0: made otherwise
        std::string reason;
    };
    // One read bit for the group or for others is enough to refuse the file, which is why 0640 and
    // 0604 have rows of their own.
    const std::vector<Case> cases = {
        {"readable by all", "pw", 0644, "can be read by other users"},
        {"readable by the group", "pw", 0640, "can be read by other users"},
        {"readable by others alone", "pw", 0604, "can be read by other users"},
        {"a directory", "dir", 0, "is not a regular file"},
        {"a pipe", "fifo", 0, "is not a regular file"},
        {"missing", "missing", 0, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(c.file);
        if (c.mode != 0) {
            dir.write(c.file, "s3cret\n");
            // The umask can take bits away from a new file, so the mode is set afterwards to be
            // exact.
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        } else if (c.file == "dir") {
            // The directory and the pipe are private to their owner, so the refusal can only come
            // from their type. The missing row matches no branch, and nothing is made for it.
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else if (c.file == "fifo") {
            // Nobody writes to this pipe. A plain open for reading would wait for a writer, so the
            // run can only end if the pipe is refused without such a wait.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        ScriptedServer server(std::vector<Script>{});  // no connection may come
        const ProgramResult result =
            run_with(server, dir, {"-user:ann", "-passfile:" + path, "-v"}, {});
        EXPECT_TRUE(server.wait()) << server.failure();
        // The whole output is compared although -v is given, so the refusal has to be the only
        // thing the run prints there.
        EXPECT_EQ(result.out, "Refused: the password file " + path + " " + c.reason + "\n");
        EXPECT_EQ(result.exit_code, 1);
    }
}

}  // namespace
