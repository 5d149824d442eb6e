// The console view on a terminal and off one: what a message or a server brings reaches a
// terminal without its control characters, and a file or a pipe byte for byte.
#include "reader/text_view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mailbox_run_fixture.h"
#include "support/captured_output.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

using namespace testing_support;
using namespace mailbox_testing;

// Only the escape byte is a control character. On a terminal it turns into one "?" and the "[2J"
// after it stays readable.
const std::string kClear = "\x1b[2J";
// Holds two control bytes, the escape in front and the bell at the end, so its filtered form has
// two marks: "?]0;owned?".
const std::string kTitle = "\x1b]0;owned\x07";

// Takes one message through the view with a control byte in each of its texts. Both views get the
// same calls, so a difference in the result can only come from the flag they were built with.
std::string shown_by(TextView& view) {
    CapturedOutput captured;
    MessageRow row;
    row.row_number = 1;
    row.subject = "Hi" + kClear;
    // This carriage return has no line feed behind it, so a terminal gets "?" in its place.
    row.date = "today\rForged: yes";
    row.sender = "Bob" + kTitle;
    // The literal is split because a hex escape takes in every hex digit that follows; unsplit,
    // the "1" would become part of it.
    row.to = "Ann\x9b" "1m";
    view.begin_row(row);
    view.row_headers(row);
    view.begin_row_body(false);
    // The first line ends in a carriage return and line feed, a pair that must survive the filter
    // while the escape after it is replaced.
    view.message_text("line one\r\n" + kClear + "line two\n");
    view.text_part("part\x1b[8m", "text/plain");
    view.attachment("name\x1b[5m.doc", "application/msword");
    view.invalid_reply("+OX\x1b[1m\r\n");
    return captured.text();
}

TEST(TextView, FiltersWhatItShowsOnATerminalOnly) {
    TextView terminal(true);
    EXPECT_EQ(shown_by(terminal),
              "1. Subject: Hi?[2J\n"
              "Date: today?Forged: yes\n"
              "From: Bob?]0;owned?\n"
              "To: Ann?1m\n"
              "\n"
              "line one\r\n?[2Jline two\n\n"
              "part?[8m\n"
              "Attachment: name?[5m.doc\n"
              "Invalid reply from server: +OX?[1m\r\n\n");
    TextView file(false);
    EXPECT_EQ(shown_by(file),
              "1. Subject: Hi" + kClear + "\n"
              "Date: today\rForged: yes\n"
              "From: Bob" + kTitle + "\n"
              "To: Ann\x9b" "1m\n"
              "\n"
              "line one\r\n" + kClear + "line two\n\n"
              "part\x1b[8m\n"
              "Attachment: name\x1b[5m.doc\n"
              "Invalid reply from server: +OX\x1b[1m\r\n\n");
}

// The program itself tells a terminal from a pipe: run once on a pseudo-terminal, once with
// its output piped.
TEST(TextView, TheProgramFiltersOnATerminalAndKeepsBytesOnAPipe) {
#ifdef _WIN32
    // The skip returns from the test, so nothing below it runs on Windows.
    GTEST_SKIP() << "a pseudo-terminal made by Python: Windows has neither here";
#endif
    const std::string message = "From: Bob <bob@example.com>\n"
                                "To: Ann <ann@example.com>\n"
                                "Subject: Hello" + kTitle + "\n"
                                "Date: Fri, 16 Jan 1998 10:20:30 +0100\n"
                                "\n"
                                "Hi Ann," + kClear + "\n";
    Script script = session_start(1);
    add_retrieval(script, 1, message);
    script.push_back(answer("+OK bye\r\n"));
    // The program runs twice, each time on a connection of its own, so the same script is queued
    // twice.
    ScriptedServer server(std::vector<Script>{script, script});
    const std::vector<std::string> args = {"-host:127.0.0.1", "-port:" + server.port_text(),
                                           "-user:ann", "-pass:secret", "-msg:1"};

    TempDir dir;
    // The child made by pty.fork has the pseudo-terminal as its standard output. The parent
    // collects bytes until the read fails or comes back empty, and then exits with the child's
    // status, so a failed run shows up in the result of std::system.
    dir.write("on_pty.py",
              "import os, pty, sys\n"
              "pid, fd = pty.fork()\n"
              "if pid == 0:\n"
              "    os.execv(sys.argv[1], sys.argv[1:])\n"
              "out = b''\n"
              "while True:\n"
              "    try:\n"
              "        data = os.read(fd, 65536)\n"
              "    except OSError:\n"
              "        break\n"
              "    if not data:\n"
              "        break\n"
              "    out += data\n"
              "_, status = os.waitpid(pid, 0)\n"
              "sys.stdout.buffer.write(out)\n"
              "sys.exit(os.waitstatus_to_exitcode(status))\n");
    // The words are joined without quotes and split again by the shell, so paths and arguments
    // must hold no spaces or shell characters.
    std::string command = std::string(ZENMAR_PYTHON) + " " + dir.file("on_pty.py") + " " + ZENMAR_BINARY;
    for (const std::string& arg : args) command += " " + arg;
    command += " > " + dir.file("out");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string on_terminal = dir.read("out");
    // Searches the whole output, so an escape printed anywhere fails the test, not just one from
    // the two fields below.
    EXPECT_EQ(on_terminal.find('\x1b'), std::string::npos) << on_terminal;
    EXPECT_NE(on_terminal.find("Subject: Hello?]0;owned?"), std::string::npos) << on_terminal;
    EXPECT_NE(on_terminal.find("Hi Ann,?[2J"), std::string::npos) << on_terminal;

    const ProgramResult piped = run_zenmar(args);
    EXPECT_EQ(piped.exit_code, 0);
    // The line feed belongs to the search here. It is left out of the terminal checks, since a
    // terminal may turn it into a carriage return and line feed.
    EXPECT_NE(piped.out.find("Subject: Hello" + kTitle + "\n"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("Hi Ann," + kClear + "\n"), std::string::npos) << piped.out;
    EXPECT_TRUE(server.wait()) << server.failure();
}

}  // namespace
