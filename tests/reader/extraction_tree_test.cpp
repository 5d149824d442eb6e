/*
 * Checks the two steps between the environment and a directory to write into: a path is worked out
 * as text, then opened as a directory that must belong to the running user alone. Opening makes
 * the levels that are missing and gives back either an open handle or a refusal naming the
 * directory at fault. The tests use real modes, links and owners below temporary directories, and
 * what needs a second owner runs only as root.
 */
#include "reader/extraction_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "reader/data_directory.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::ScopedEnvironment;
using testing_support::TempDir;

constexpr uid_t kNobody = 65534;

TEST(ConsoleTree, RootComesFromTheRuntimeDirectoryTheHomeOrTheDataDirectory) {
    struct Case {
        const char* runtime_dir;
        bool usable;
        const char* home;
        std::string root;
    };
    // Usability of the runtime directory is passed in, not looked up. An absolute, usable runtime
    // directory wins, then an absolute home, then the data directory; only the root in the home
    // starts with a dot. A trailing slash is not doubled: "/home/ann/" gives
    // "/home/ann/.zenmar.tmp". The last two rows count on the data directory being /tmp.
    const Case cases[] = {
        {"/run/user/1000", true, "/home/ann", "/run/user/1000/zenmar.tmp"},
        {"/run/user/1000/", true, "/home/ann", "/run/user/1000/zenmar.tmp"},
        {"/run/user/1000", false, "/home/ann", "/home/ann/.zenmar.tmp"},
        {"run/user", true, "/home/ann", "/home/ann/.zenmar.tmp"},  // not absolute
        {"", false, "/home/ann/", "/home/ann/.zenmar.tmp"},
        {"", false, "/", "/.zenmar.tmp"},
        {"", false, "relative", "/tmp/zenmar.tmp"},
        {"", false, "", "/tmp/zenmar.tmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_console_root(c.runtime_dir, c.usable, c.home), c.root)
            << c.runtime_dir << " | " << c.home;
}

// A runtime directory counts only when it is ours alone; user names that could leave the tree
// give no directory at all.
TEST(ConsoleTree, UserDirectoryLiesInTheRunningUsersOwnTree) {
    TempDir home;
    TempDir runtime;
    ScopedEnvironment env({{"HOME", home.path()}, {"XDG_RUNTIME_DIR", runtime.path()}});
    std::string path;
    ASSERT_TRUE(console_extraction_directory("ann", path));
    EXPECT_EQ(path, runtime.path() + "/zenmar.tmp/~ann");

    // The directory is still the user's own, but others may now write into it; the sticky bit in
    // 01777 does not make up for that, so HOME is used.
    ASSERT_EQ(::chmod(runtime.path().c_str(), 01777), 0);
    ASSERT_TRUE(console_extraction_directory("ann", path));
    EXPECT_EQ(path, home.path() + "/.zenmar.tmp/~ann");

    // Both kinds of slash are refused, and ".." anywhere in the name, so "x..y" fails although it
    // is no step upwards. On failure the output argument keeps its old value.
    for (const char* user : {"a/b", "a\\b", "..", "x..y"}) {
        path = "untouched";
        EXPECT_FALSE(console_extraction_directory(user, path)) << user;
        EXPECT_EQ(path, "untouched");
    }
}

// The first user to make a shared root no longer locks the others out: another user's
// <data directory>/zenmar.tmp does not stand in the command line's way.
TEST(ConsoleTree, AnotherUsersSharedRootLocksNobodyOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    TempDir data;
    TempDir home;
    ASSERT_EQ(::mkdir(data.file("zenmar.tmp").c_str(), 01777), 0);
    ASSERT_EQ(::chown(data.file("zenmar.tmp").c_str(), kNobody, kNobody), 0);
    set_data_directory(data.path());
    // XDG_RUNTIME_DIR has to be unset: a usable one inherited from the caller would win over HOME.
    ScopedEnvironment env({{"HOME", home.path()}, {"XDG_RUNTIME_DIR", std::nullopt}});
    std::string path;
    ASSERT_TRUE(console_extraction_directory("ann", path));
    const TreeDirectory tree = open_tree_directory(path);
    // Reset before the ASSERT below, which leaves the test when it fails: the setting outlives
    // this test, and the table of roots above expects /tmp.
    set_data_directory("/tmp");
    ASSERT_TRUE(tree.handle.is_open()) << tree.refusal;
    EXPECT_EQ(tree.handle.replace_file("report.doc", "body"), 1);
    EXPECT_EQ(read_file(home.file(".zenmar.tmp/~ann/report.doc")), "body");
}

TEST(TreeDirectory, MakesRootAndEntryPrivate) {
    TempDir base;
    const TreeDirectory tree = open_tree_directory(base.file("zenmar.tmp/~ann"));
    ASSERT_TRUE(tree.handle.is_open()) << tree.refusal;
    EXPECT_TRUE(tree.refusal.empty());
    for (const char* made : {"zenmar.tmp", "zenmar.tmp/~ann"}) {
        struct stat st {};
        ASSERT_EQ(::lstat(base.file(made).c_str(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 0777u, 0700u) << made;
    }
}

// Roots and user directories a run must not write into: the refusal names the first one that
// is not private, and nothing reaches the place a planted link points at.
TEST(TreeDirectory, RefusesWhatIsNotAPrivateDirectoryOfTheRunningUser) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        bool needs_root;
        void (*plant)(const TempDir& base, const TempDir& outside);
        const char* refused;  // the directory the refusal names, below base
    };
    const Case cases[] = {
        {"root group-writable", false,
         [](const TempDir& b, const TempDir&) {
             fs::create_directory(b.file("zenmar.tmp"));
             // Set separately because the umask trims the mode of a new directory, and this case
             // needs the group's write bit.
             fs::permissions(b.file("zenmar.tmp"), fs::perms(0770));
         },
         "zenmar.tmp"},
        // A shared root where another user planted a link in place of ~ann.
        {"shared root with a planted link", false,
         [](const TempDir& b, const TempDir& o) {
             fs::create_directory(b.file("zenmar.tmp"));
             fs::permissions(b.file("zenmar.tmp"), fs::perms(01777));
             // The link alone would be refused too, as a later case shows, but the root is judged
             // first and so is the one named.
             fs::create_directory_symlink(o.path(), b.file("zenmar.tmp/~ann"));
         },
         "zenmar.tmp"},
        {"root is a link", false,
         [](const TempDir& b, const TempDir& o) { fs::create_directory_symlink(o.path(), b.file("zenmar.tmp")); },
         "zenmar.tmp"},
        {"user directory is a link", false,
         [](const TempDir& b, const TempDir& o) {
             // The root takes its mode from the umask and must pass for the refusal to name ~ann:
             // umask 022 gives 0755, which others cannot write into.
             fs::create_directory(b.file("zenmar.tmp"));
             fs::create_directory_symlink(o.path(), b.file("zenmar.tmp/~ann"));
         },
         "zenmar.tmp/~ann"},
        {"user directory is a file", false,
         [](const TempDir& b, const TempDir&) {
             fs::create_directory(b.file("zenmar.tmp"));
             b.write("zenmar.tmp/~ann", "");
         },
         "zenmar.tmp/~ann"},
        {"root of another user", true,
         [](const TempDir& b, const TempDir&) {
             fs::create_directory(b.file("zenmar.tmp"));
             // Mode 0700 leaves the owner as the only thing wrong. The test runs as root here,
             // which could write anyway, so ownership itself must be compared.
             fs::permissions(b.file("zenmar.tmp"), fs::perms(0700));
             ASSERT_EQ(::chown(b.file("zenmar.tmp").c_str(), kNobody, kNobody), 0);
         },
         "zenmar.tmp"},
        {"user directory of another user", true,
         [](const TempDir& b, const TempDir&) {
             fs::create_directories(b.file("zenmar.tmp/~ann"));
             ASSERT_EQ(::chown(b.file("zenmar.tmp/~ann").c_str(), kNobody, kNobody), 0);
         },
         "zenmar.tmp/~ann"},
    };
    for (const Case& c : cases) {
        // Skips just this case, so the others still run without root.
        if (c.needs_root && !root) continue;
        TempDir base;
        TempDir outside;
        c.plant(base, outside);
        const TreeDirectory tree = open_tree_directory(base.file("zenmar.tmp/~ann"));
        EXPECT_FALSE(tree.handle.is_open()) << c.name;
        EXPECT_EQ(tree.refusal, "Refused: " + base.file(c.refused) +
                                    " is not a private directory of this user")
            << c.name;
        EXPECT_TRUE(fs::is_empty(outside.path())) << c.name;
    }
}

}  // namespace
