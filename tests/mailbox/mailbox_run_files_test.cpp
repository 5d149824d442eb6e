// Files written by the mailbox run: messages added to the -file: output file, attachments
// written into the current directory or the user's extraction directory, and the names of
// those files reduced so that no message can make a write leave its directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "reader/part_files.h"
#include "mailbox/relay_forward.h"
#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

TEST(MailboxPartFiles, AttachmentNamesStayInsideTheirDirectory) {
    const struct {
        const char* name;
        const char* stored;
    } cases[] = {
        {"report.doc", "report.doc"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"c:\\windows\\win.ini", "win.ini"},
        {"C:autoexec.bat", "autoexec.bat"},
        {"dir/", "attachment"},
        {"..", "attachment"},
        {".", "attachment"},
        {"", "attachment"},
        {"c:", "attachment"},
        {"a..b...c", "a.b.c"},
        {".profile", ".profile"},
        {"x:y:z.txt", "z.txt"},
        {"name with blanks & more.txt", "name with blanks & more.txt"},
    };
    // The expected names keep only what follows the last slash, backslash or colon, and shrink a
    // run of dots to one: "x:y:z.txt" gives "z.txt" and "a..b...c" gives "a.b.c". When nothing or
    // only dots remain, as with "dir/" or "..", the name becomes "attachment". A single leading
    // dot, as in ".profile", is kept.
    for (const auto& c : cases) {
        EXPECT_EQ(safe_attachment_name(c.name), c.stored) << c.name;
    }
}

// Letter case doesn't matter. Any subtype shown after "text/" counts, but the slash is required,
// and message/rfc822 must match to its end, so "message/rfc822x" is refused.
TEST(MailboxPartFiles, TextTypes) {
    EXPECT_TRUE(is_text_type("text/plain"));
    EXPECT_TRUE(is_text_type("TEXT/HTML"));
    EXPECT_TRUE(is_text_type("Message/RFC822"));
    EXPECT_FALSE(is_text_type("message/rfc822x"));
    EXPECT_FALSE(is_text_type("text"));
    EXPECT_FALSE(is_text_type("application/text"));
    EXPECT_FALSE(is_text_type(""));
}

TEST(MailboxPartFiles, PartFileReplacesAnExistingFile) {
    TempDir dir;
    // The old content is longer than the three new bytes, so a write that failed to cut the file
    // would leave a visible rest.
    dir.write("part.bin", "older and longer content");
    // The 0 byte in the middle shows that the given size decides how much is written, not the end
    // of a C string.
    const char data[] = {'a', '\0', 'b'};
    EXPECT_TRUE(write_part_file(dir.file("part.bin").c_str(), data, sizeof data, false));
    EXPECT_EQ(dir.read("part.bin"), std::string(data, sizeof data));
    // A missing directory isn't created for the file; the write reports failure.
    EXPECT_FALSE(write_part_file(dir.file("missing/part.bin").c_str(), data, 1, true));
}

TEST(MailboxPartFiles, RelayWireText) {
    // With the last argument true, bare line feeds become CR LF and the text ends in a line with a
    // single dot. A dot line already at the end isn't doubled, an existing CR LF stays one line
    // end, and a last line without an end gets one before the dot. Empty text gives just the dot
    // line.
    EXPECT_EQ(relay_wire_text("To: x\n\nbody\n.\n", 14, true), "To: x\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("To: x\r\n\nbody\n", 13, true), "To: x\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("To: x", 5, true), "To: x\r\n.\r\n");
    EXPECT_EQ(relay_wire_text("", 0, true), ".\r\n");
    // With the last argument false only the line ends are converted: no final line end and no dot
    // line are added.
    EXPECT_EQ(relay_wire_text("a\nb", 3, false), "a\r\nb");
}

// A session of a mailbox with `count` messages in which the given ones are fetched, then QUIT.
Script serving(int count, const std::vector<std::pair<int, std::string>>& fetched) {
    Script script = session_start(count);
    // The script plays its answers in order, so the list has to name the messages in the order the
    // run fetches them. The count given to the session may be larger than the list, as in a run
    // with -msg:1.
    for (const auto& [number, message] : fetched) add_retrieval(script, number, message);
    script.push_back(answer("+OK bye\r\n"));
    return script;
}

// For a run that fetches the whole mailbox: messages are numbered from 1, so the element at index
// 0 is message 1.
Script serving(const std::vector<std::string>& messages) {
    std::vector<std::pair<int, std::string>> fetched;
    for (std::size_t i = 0; i < messages.size(); ++i)
        fetched.emplace_back(static_cast<int>(i + 1), messages[i]);
    return serving(static_cast<int>(messages.size()), fetched);
}

TEST(MailboxRunFiles, SavingAppendsEachMessageToTheFile) {
    TempDir dir;
    // Content from before the run must still stand at the start of the file afterwards, which
    // tells appending from replacing.
    dir.write("out.txt", "earlier\n");
    ScriptedServer server(serving({kHello, kNews}));
    ProgramRun run;
    run.args = reader_args(server.port(), {"-file:out.txt"});
    // The name after -file: is relative, so the program has to run in the temporary directory for
    // the file to land there.
    run.cwd = dir.path();
    ProgramResult result = run_zenmar(run);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    // With -file: the output keeps the number, the header lines and the line ends, while the
    // message text goes to the file alone.
    EXPECT_EQ(result.out,
              "There are: 2 messages waiting\n"
              "1. Subject: Hello\nDate: Fri, 16 Jan 1998 10:20:30 +0100\n"
              "From: Bob <bob@example.com>\nTo: Ann <ann@example.com>\n\n\n"
              "2. Subject: Re: News\nDate: Sat, 17 Jan 1998 08:00:00 +0100\n"
              "From: Carol <carol@example.com>\nTo: joe@example.com (Joe)\n\n\n");
    // One line end is added after each text, so "see you.\n" is followed by an empty line.
    EXPECT_EQ(dir.read("out.txt"), "earlier\nHi Ann,\nsee you.\n\n..dots <b>and</b> & more\n\n");
}

TEST(MailboxRunFiles, SavingRawKeepsTheMessageAsReceived) {
    TempDir dir;
    ScriptedServer server(serving({kNews}));
    ProgramRun run;
    run.args = reader_args(server.port(), {"-file:out.txt", "-raw"});
    run.cwd = dir.path();
    ProgramResult result = run_zenmar(run);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    // Header lines, the stuffed dot and the end line as they came, lines ended by "\n";
    // no line end is added after the text.
    EXPECT_EQ(dir.read("out.txt"),
              "From: list@example.com\nReply-To: Carol <carol@example.com>\n"
              "To: joe@example.com (Joe)\nSubject: Re: News\n"
              "Date: Sat, 17 Jan 1998 08:00:00 +0100\n\n...dots <b>and</b> & more\n.\n");
}

TEST(MailboxRunFiles, SavingWithExtractWritesAttachmentsToTheCurrentDirectory) {
    TempDir dir;
    // The run starts one level below the temporary directory, so that a file written through a
    // "../" name would land where the test can look for it.
    fs::create_directory(dir.file("work"));
    ScriptedServer server(
        serving({with_attachment("report.doc"), with_attachment("../../escape.doc")}));
    ProgramRun run;
    run.args = reader_args(server.port(), {"-file:out.txt", "-extract"});
    run.cwd = dir.file("work");
    ProgramResult result = run_zenmar(run);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    // Per message: the (empty) text and a line end, the text part and a line end, the
    // attachment's line.
    EXPECT_EQ(dir.read("work/out.txt"),
              "\nSee <the> report.\nAttachment: report.doc\n"
              "\nSee <the> report.\nAttachment: escape.doc\n");
    EXPECT_EQ(dir.read("work/report.doc"), "Report body\n");
    EXPECT_EQ(dir.read("work/escape.doc"), "Report body\n");
    EXPECT_FALSE(fs::exists(dir.file("escape.doc")));
    // From the work directory "../../" leads to the parent of the temporary directory, so this is
    // where the unreduced name would have put the file.
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "escape.doc"));
}

// A user name for one test, so runs of the tests never share an extraction directory.
std::string unique_user(const char* purpose) {
    // The process id keeps two test processes that run at the same time apart, since the
    // extraction directories share one fixed parent under /tmp.
    return std::string("mbxtest-") + purpose + "-" + std::to_string(::getpid());
}

// Removes a directory and what it holds at the end of a test, passed or failed.
struct RemovedAtEnd {
    fs::path path;
    ~RemovedAtEnd() {
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

TEST(MailboxRunFiles, ExtractWritesIntoThePrivateUserDirectory) {
    const std::string user = unique_user("extract");
    const fs::path directory = fs::path("/tmp/zenmar.tmp") / ("~" + user);
    // Leftovers of an earlier process with the same id are removed first, so the files found later
    // come from this test. The shared parent directory is left alone.
    fs::remove_all(directory);
    // Declared before the first ASSERT, since a failed one returns from the test at once and only
    // a destructor still runs then.
    RemovedAtEnd cleanup{directory};

    ScriptedServer server(serving(2, {{1, with_attachment("report.doc")}}));
    ProgramResult result = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(),
                                       "-user:" + user, "-pass:secret", "-extract", "-msg:1"});
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out,
              "There are: 2 messages waiting\n"
              "1. Subject: Report\nDate: Sun, 18 Jan 1998 09:00:00 +0100\n"
              "From: Bob <bob@example.com>\nTo: Ann <ann@example.com>\n\n"
              "\n"                         // the (empty) text's line end
              "See <the> report.\n"        // the text part and its line end
              "Attachment: report.doc\n"
              "\n\n");
    EXPECT_EQ(read_file((directory / "report.doc").string()), "Report body\n");
    // The mask leaves the read, write and execute bits of owner, group and others. Equality with
    // owner_all means that the owner has full access and nobody else has any, for the user's
    // directory and for its parent.
    EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(directory.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);

    // The second run finds the directory already there and has to write into it. Its attachment
    // name steps upwards with backslashes, and both the printed line and the stored file must use
    // the reduced name.
    ScriptedServer third(serving(2, {{2, with_attachment("..\\..\\..\\evil.bat")}}));
    result = run_zenmar({"-host:127.0.0.1", "-port:" + third.port_text(), "-user:" + user,
                         "-pass:secret", "-extract", "-msg:2"});
    ASSERT_TRUE(third.wait()) << third.failure();
    EXPECT_NE(result.out.find("Attachment: evil.bat\n"), std::string::npos);
    EXPECT_EQ(read_file((directory / "evil.bat").string()), "Report body\n");
    EXPECT_FALSE(fs::exists("/tmp/evil.bat"));
}

TEST(MailboxRunFiles, UserNamesThatLeaveTheTreeAreRefused) {
    // Both kinds of separator are refused wherever they stand in the name, and so is ".." alone,
    // although the directory name is the user name with "~" before it.
    for (const std::string user : {"../x", "a/b", "a\\b", ".."}) {
        SCOPED_TRACE(user);
        Script script = session_start(1);
        add_retrieval(script, 1, with_attachment("report.doc"));
        ScriptedServer server(script);
        ProgramResult result = run_zenmar({"-host:127.0.0.1", "-port:" + server.port_text(),
                                           "-user:" + user, "-pass:secret", "-extract"});
        // The result isn't asserted, as this test doesn't fix how far the dialogue gets before the
        // refusal.
        server.wait();
        EXPECT_EQ(result.exit_code, 1);
        const std::string refusal = "\nAttempted path indirection\n";
        // Without this check, output shorter than the refusal would make the subtraction below
        // wrap around, and substr would throw instead of giving a plain test failure.
        ASSERT_GE(result.out.size(), refusal.size());
        // Only the end of the output is compared, so what the run prints before the refusal is
        // left open.
        EXPECT_EQ(result.out.substr(result.out.size() - refusal.size()), refusal);
        EXPECT_FALSE(fs::exists("/tmp/zenmar.tmp/~" + user + "/report.doc"));
    }
}

}  // namespace
