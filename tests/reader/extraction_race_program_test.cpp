// Extraction on the command line with a second local user working against the first: the
// program runs as the victim (uid 40001) while another user (uid 40002) prepares or keeps
// changing the directories of its tree. Whatever the other user does, the victim's attachments
// land only in directories of the victim's own, or the run refuses with one line; and the
// other user's directories lock nobody out of a tree of their own. The users are real (the
// tests switch ids with setpriv), so they run only as root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mailbox_run_fixture.h"
#include "support/background_command.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace mailbox_testing;

constexpr uid_t kVictim = 40001;
constexpr uid_t kAttacker = 40002;

// What a run shows when it has extracted `attachment`.
std::string extracted(const std::string& attachment) {
    return kReportShown + "Attachment: " + attachment + "\n\n\n";
}

std::string refusal(const std::string& directory) {
    return "Refused: " + directory + " is not a private directory of this user\n";
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Why these tests cannot run here, "" when they can.
std::string missing_for_two_users() {
    if (::geteuid() != 0) return "needs root to act as two users";
    if (!on_path("setpriv")) return "needs setpriv to act as two users";
    return "";
}

std::vector<std::string> as_user(uid_t uid) {
    const std::string id = std::to_string(uid);
    return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

// The attacker's `script` for sh, run in `directory`, with SECRET set to `secret`.
std::vector<std::string> attacker_shell(const std::string& script, const std::string& directory,
                                        const std::string& secret) {
    std::vector<std::string> command = as_user(kAttacker);
    command.insert(command.end(),
                   {"sh", "-c", "cd \"$0\" && SECRET=\"$1\" && " + script, directory, secret});
    return command;
}

struct OwnedDirectory {
    std::string path;
    uid_t owner;
    int mode;
};

void make_directories(const std::vector<OwnedDirectory>& directories) {
    for (const OwnedDirectory& d : directories) {
        ASSERT_TRUE(fs::create_directory(d.path)) << d.path;
        ASSERT_EQ(::chown(d.path.c_str(), d.owner, d.owner), 0) << d.path;
        ASSERT_EQ(::chmod(d.path.c_str(), static_cast<mode_t>(d.mode)), 0) << d.path;
    }
}

struct Lstat {
    bool exists = false;
    struct stat st {};
};

Lstat lstat_of(const std::string& path) {
    Lstat result;
    result.exists = ::lstat(path.c_str(), &result.st) == 0;
    return result;
}

// Extracts message 1 (an attachment `attachment`) as the victim, with `env` set and every
// other variable naming a directory removed. `run_as`, when given, replaces the switch to the
// victim.
ProgramResult extract_as_victim(const std::map<std::string, std::string>& env,
                                const std::string& attachment,
                                std::vector<std::string> run_as = as_user(kVictim)) {
    Script script = session_start(1);
    add_retrieval(script, 1, with_attachment(attachment));
    script.push_back(answer("+OK bye\r\n"));  // a refused run ends before QUIT
    ScriptedServer server(script);
    ProgramRun run;
    run.args = {"-host:127.0.0.1", "-port:" + server.port_text(), "-user:ann", "-pass:secret",
                "-extract", "-msg:1"};
    run.env = env;
    run.unset_env = {"HOME", "XDG_RUNTIME_DIR"};
    run.cwd = "/";
    run.run_as = std::move(run_as);
    ProgramResult result = run_zenmar(run);
    server.wait();
    return result;
}

// The paths below `top` (links not followed) owned by the victim that are not directories.
std::vector<std::string> victim_files_below(const std::string& top) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        const Lstat s = lstat_of(entry.path().string());
        if (s.exists && s.st.st_uid == kVictim && !S_ISDIR(s.st.st_mode))
            files.push_back(entry.path().string());
    }
    return files;
}

// True when `path` is a real directory of the victim that nobody else may write into.
bool is_victims_private_directory(const std::string& path) {
    const Lstat s = lstat_of(path);
    return s.exists && S_ISDIR(s.st.st_mode) && s.st.st_uid == kVictim &&
           (s.st.st_mode & 077) == 0;
}

// The places of a test: `top` reachable by both users, `shared` a directory both may write
// into, `home` and `runtime` the victim's own, `secret` a directory of the victim's where the
// attacker would like the attachments to land.
struct Places {
    TempDir top;
    std::string shared = top.file("shared");
    std::string home = top.file("ann");
    std::string runtime = top.file("run");
    std::string secret = top.file("secret");

    explicit Places(int shared_mode) {
        EXPECT_EQ(::chmod(top.path().c_str(), 0711), 0);
        make_directories({{shared, 0, shared_mode},
                          {home, kVictim, 0700},
                          {runtime, kVictim, 0700},
                          {secret, kVictim, 0700}});
    }
};

// The victim's tree is chosen from HOME and XDG_RUNTIME_DIR; the attacker has made what it
// could beforehand in the shared directory (what /tmp is: everybody may add entries, nobody
// may remove another's). A tree whose root the attacker made or linked is refused; a tree of
// the victim's own works although the attacker's directories exist.
TEST(ExtractionRace, AnotherUsersTreeRefusesAndLocksNobodyOut) {
    if (const std::string missing = missing_for_two_users(); !missing.empty()) GTEST_SKIP() << missing;
    struct Case {
        const char* name;
        const char* attacker;  // shell commands run in the shared directory; SECRET: the target
        const char* home;      // HOME and XDG_RUNTIME_DIR: "shared", "ann" (the victim's
        const char* runtime;   // home), "run" (the victim's runtime directory) or "" (unset)
        const char* refused;   // the directory named by the refusal, below the shared one;
        const char* written;   // else where the attachment lands, below the top directory
    };
    const Case cases[] = {
        {"root made by the other user", "mkdir -m 755 .zenmar.tmp", "shared", "", ".zenmar.tmp", ""},
        {"root anyone may write into, with ~ann of the other user",
         "mkdir -m 777 .zenmar.tmp && mkdir -m 777 .zenmar.tmp/~ann", "shared", "", ".zenmar.tmp", ""},
        {"root anyone may write into, with ~ann a link",
         "mkdir -m 1777 .zenmar.tmp && ln -s \"$SECRET\" .zenmar.tmp/~ann", "shared", "",
         ".zenmar.tmp", ""},
        {"root a link to a directory of the victim", "ln -s \"$SECRET\" .zenmar.tmp", "shared", "",
         ".zenmar.tmp", ""},
        {"own home beside the other user's root", "mkdir -m 1777 .zenmar.tmp", "ann", "", "",
         "ann/.zenmar.tmp/~ann"},
        {"shared runtime directory: the own home is used",
         "mkdir -m 777 zenmar.tmp && mkdir -m 777 zenmar.tmp/~ann", "ann", "shared", "",
         "ann/.zenmar.tmp/~ann"},
        {"own runtime directory, the home shared", "mkdir -m 755 .zenmar.tmp", "shared", "run", "",
         "run/zenmar.tmp/~ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Places places(01777);
        ASSERT_EQ(BackgroundCommand(attacker_shell(c.attacker, places.shared, places.secret)).wait(), 0);
        std::map<std::string, std::string> env;
        if (*c.home != '\0') env["HOME"] = places.top.file(c.home);
        if (*c.runtime != '\0') env["XDG_RUNTIME_DIR"] = places.top.file(c.runtime);
        const ProgramResult run = extract_as_victim(env, "report.doc");
        if (*c.refused != '\0') {
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.out, kReportShown + refusal(places.shared + "/" + c.refused));
        } else {
            EXPECT_EQ(run.exit_code, 0);
            EXPECT_EQ(run.out, extracted("report.doc"));
            const std::string directory = places.top.file(c.written);
            EXPECT_TRUE(is_victims_private_directory(directory));
            EXPECT_TRUE(is_victims_private_directory(fs::path(directory).parent_path().string()));
            EXPECT_EQ(read_file(directory + "/report.doc"), "Report body\n");
            EXPECT_EQ(lstat_of(directory + "/report.doc").st.st_mode & 0777, 0600u);
        }
        EXPECT_TRUE(fs::is_empty(places.secret));
        EXPECT_EQ(victim_files_below(places.shared), std::vector<std::string>{});
    }
}

// When neither HOME nor XDG_RUNTIME_DIR names a directory, the tree is /tmp/zenmar.tmp. Another
// user who made it first gets a refusal, not the victim's attachments. The run has a /tmp of
// its own (a private mount), so the machine's /tmp is not touched.
TEST(ExtractionRace, FallbackRootOfAnotherUserIsRefused) {
    if (const std::string missing = missing_for_two_users(); !missing.empty()) GTEST_SKIP() << missing;
    const std::vector<std::string> private_tmp = {"unshare", "--mount", "--propagation", "private",
                                                  "sh", "-c"};
    std::vector<std::string> probe = private_tmp;
    probe.insert(probe.end(), {"mount -t tmpfs -o mode=1777 zenmar-test /tmp", "sh"});
    if (!on_path("unshare") || BackgroundCommand(probe).wait() != 0)
        GTEST_SKIP() << "needs a mount namespace for a /tmp of its own";

    // In the namespace: a fresh /tmp, the attacker's root in it, the victim's run ("$@"), then
    // a line listing what the attacker's root holds.
    const std::vector<std::string> attacker = as_user(kAttacker);
    const std::vector<std::string> victim = as_user(kVictim);
    auto joined = [](const std::vector<std::string>& words) {
        std::string text;
        for (const std::string& w : words) text += w + " ";
        return text;
    };
    std::vector<std::string> run_as = private_tmp;
    run_as.insert(run_as.end(),
                  {"mount -t tmpfs -o mode=1777 zenmar-test /tmp && " + joined(attacker) +
                       "mkdir -m 1777 /tmp/zenmar.tmp || exit 99; " + joined(victim) +
                       "\"$@\"; code=$?; echo \"left: $(ls -A /tmp/zenmar.tmp)\"; exit $code",
                   "sh"});
    const ProgramResult run = extract_as_victim({}, "report.doc", run_as);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, kReportShown + refusal("/tmp/zenmar.tmp") + "left: \n");
}

// While the victim extracts again and again into a tree below a directory everybody may
// write into (not even sticky: the attacker may move the victim's own directories aside), the
// attacker keeps replacing the root, and ~ann in a root of its own, with links to a directory
// of the victim's and with directories of its own. Every run either extracts into a directory
// of the victim's own or refuses with the line; the link target gets nothing.
TEST(ExtractionRace, LinksSwappedInDuringRunsAreNeverFollowed) {
    if (const std::string missing = missing_for_two_users(); !missing.empty()) GTEST_SKIP() << missing;
    Places places(0777);
    const std::string loop =
        "exec 2>/dev/null; i=0; while :; do i=$((i+1));"
        " mv -T .zenmar.tmp moved.$i;"
        " ln -sT \"$SECRET\" .zenmar.tmp; rm -f .zenmar.tmp;"
        " mkdir -m 777 .zenmar.tmp; ln -s \"$SECRET\" .zenmar.tmp/~ann;"
        " rm -f .zenmar.tmp/~ann; mkdir -m 777 .zenmar.tmp/~ann; rmdir .zenmar.tmp/~ann;"
        " ln -s \"$SECRET\" .zenmar.tmp/~ann; mv -T .zenmar.tmp moved.$i.own;"
        " done";
    BackgroundCommand attacker(attacker_shell(loop, places.shared, places.secret));
    // The loop has gone round once before the first run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(places.shared + "/moved.1.own") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(places.shared + "/moved.1.own"));

    constexpr int kRuns = 20;
    std::set<std::string> written;
    int refused = 0;
    for (int i = 0; i < kRuns; ++i) {
        const std::string name = "report-" + std::to_string(i) + ".doc";
        const ProgramResult run = extract_as_victim({{"HOME", places.shared}}, name);
        if (run.exit_code == 0) {
            EXPECT_EQ(run.out, extracted(name)) << "run " << i;
            written.insert(name);
            continue;
        }
        ++refused;
        EXPECT_EQ(run.exit_code, 1) << "run " << i;
        const std::string root = places.shared + "/.zenmar.tmp";
        EXPECT_TRUE(run.out == kReportShown + refusal(root) ||
                    run.out == kReportShown + refusal(root + "/~ann"))
            << "run " << i << ":\n" << run.out;
    }
    EXPECT_TRUE(attacker.stop()) << "the attacker's loop ended early";
    RecordProperty("extracted", static_cast<int>(written.size()));
    RecordProperty("refused", refused);

    EXPECT_TRUE(fs::is_empty(places.secret));
    // Every file of the victim's is an attachment of a run that extracted it, in ~ann of a root
    // of the victim's own, both private; once each.
    std::set<std::string> found;
    for (const std::string& file : victim_files_below(places.shared)) {
        const fs::path path(file);
        const fs::path directory = path.parent_path();
        EXPECT_TRUE(written.count(path.filename().string()) == 1) << file;
        EXPECT_TRUE(found.insert(path.filename().string()).second) << file;
        EXPECT_EQ(directory.filename().string(), "~ann") << file;
        EXPECT_TRUE(is_victims_private_directory(directory.string())) << file;
        EXPECT_TRUE(is_victims_private_directory(directory.parent_path().string())) << file;
        EXPECT_EQ(directory.parent_path().parent_path().string(), places.shared) << file;
        EXPECT_EQ(read_file(file), "Report body\n") << file;
    }
    EXPECT_EQ(found, written);
}

}  // namespace
