// The program's extraction on the command line when its tree is not its own: the run shows the
// message, refuses with one line and exit code 1, and writes nothing anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

constexpr uid_t kNobody = 65534;

// Runs the reader with -extract on message 1 (an attachment report.doc) with `home` as the home
// directory; a run that `completes` ends with QUIT.
ProgramResult extract_with_home(const std::string& home, bool completes) {
    Script script = session_start(1);
    add_retrieval(script, 1, with_attachment("report.doc"));
    if (completes) script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    ProgramRun run;
    run.args = {"-host:127.0.0.1", "-port:" + server.port_text(), "-user:ann", "-pass:secret",
                "-extract", "-msg:1"};
    run.env["HOME"] = home;
    run.unset_env = {"XDG_RUNTIME_DIR"};
    ProgramResult result = run_zenmar(run);
    EXPECT_TRUE(server.wait()) << server.failure();
    return result;
}

TEST(ExtractionRun, RefusesATreeOthersCanChange) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needs_root;
        void (*plant)(const std::string& tree, const std::string& outside);
        const char* refused;  // below the home directory
    };
    const Case cases[] = {
        // A root anyone may write into, where another user put a link in place of ~ann: the
        // link is never followed.
        {"shared root with a planted link", false,
         [](const std::string& tree, const std::string& outside) {
             fs::create_directory(tree);
             fs::permissions(tree, fs::perms(01777));
             fs::create_directory_symlink(outside, tree + "/~ann");
             if (::geteuid() == 0) {
                 ASSERT_EQ(::lchown((tree + "/~ann").c_str(), kNobody, kNobody), 0);
             }
         },
         ".zenmar.tmp"},
        {"user directory is a link", false,
         [](const std::string& tree, const std::string& outside) {
             fs::create_directory(tree);
             fs::permissions(tree, fs::perms(0700));
             fs::create_directory_symlink(outside, tree + "/~ann");
         },
         ".zenmar.tmp/~ann"},
        {"root of another user", true,
         [](const std::string& tree, const std::string&) {
             fs::create_directory(tree);
             fs::permissions(tree, fs::perms(0755));
             ASSERT_EQ(::chown(tree.c_str(), kNobody, kNobody), 0);
         },
         ".zenmar.tmp"},
    };
    for (const Case& c : cases) {
        if (c.needs_root && !root) continue;
        TempDir home;
        TempDir outside;
        c.plant(home.file(".zenmar.tmp"), outside.path());
        const ProgramResult run = extract_with_home(home.path(), false);
        EXPECT_EQ(run.exit_code, 1) << c.name;
        EXPECT_EQ(run.out, kReportShown + "Refused: " + home.file(c.refused) +
                                      " is not a private directory of this user\n")
            << c.name;
        EXPECT_TRUE(fs::is_empty(outside.path())) << c.name;
        EXPECT_FALSE(fs::exists(home.file(".zenmar.tmp/report.doc"))) << c.name;
    }
}

// The same attachment extracted twice: the second run keeps the first file and writes a
// numbered one beside it, and its output line names that one.
TEST(ExtractionRun, ExtractingAgainKeepsTheFileAndNumbersTheNewOne) {
    TempDir home;
    EXPECT_EQ(extract_with_home(home.path(), true).exit_code, 0);
    write_file(home.file(".zenmar.tmp/~ann/report.doc"), "an older, longer content");
    const auto again = extract_with_home(home.path(), true);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("Attachment: report-1.doc\n"), std::string::npos) << again.out;
    EXPECT_EQ(read_file(home.file(".zenmar.tmp/~ann/report.doc")), "an older, longer content");
    EXPECT_EQ(read_file(home.file(".zenmar.tmp/~ann/report-1.doc")), "Report body\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.file(".zenmar.tmp/~ann"))) ++entries;
    EXPECT_EQ(entries, 2u);  // no temporary file left beside them
}

}  // namespace
