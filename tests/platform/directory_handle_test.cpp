#include "platform/directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

constexpr uid_t kNobody = 65534;

unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0xFFFFu;
}

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirectoryHandle, CreatesPrivateChildrenAndNeverFollowsALinkToOne) {
    TempDir dir;
    TempDir elsewhere;
    const auto base = platform::DirectoryHandle::open(dir.path());
    ASSERT_TRUE(base.is_open());

    const auto made = base.open_child("made", true);
    EXPECT_TRUE(made.is_open());
    EXPECT_TRUE(made.is_private());
    EXPECT_EQ(mode_of(dir.file("made")), 0700u);
    EXPECT_TRUE(base.open_child("made", false).is_open());   // there already
    EXPECT_FALSE(base.open_child("missing", false).is_open());

    fs::create_directory_symlink(elsewhere.path(), dir.file("link"));
    EXPECT_FALSE(base.open_child("link", true).is_open());
    dir.write("plain", "x");
    EXPECT_FALSE(base.open_child("plain", true).is_open());
    EXPECT_FALSE(base.open_child("made/..", true).is_open());
    EXPECT_FALSE(base.open_child("", true).is_open());
    EXPECT_FALSE(platform::DirectoryHandle::open(dir.file("plain")).is_open());
}

TEST(DirectoryHandle, PrivateMeansOwnedAndWritableByNobodyElse) {
    TempDir dir;
    const auto base = platform::DirectoryHandle::open(dir.path());
    struct Case {
        const char* name;
        mode_t mode;
        bool is_private;
    };
    const Case cases[] = {
        {"owner-only", 0700, true},
        {"readable", 0755, true},
        {"group-writable", 0770, false},
        {"shared-sticky", 01777, false},
        {"other-writable", 0703, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::mkdir(dir.file(c.name).c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.file(c.name).c_str(), c.mode), 0);
        EXPECT_EQ(base.open_child(c.name, false).is_private(), c.is_private) << c.name;
    }
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    ASSERT_EQ(::mkdir(dir.file("foreign").c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.file("foreign").c_str(), kNobody, kNobody), 0);
    const auto foreign = base.open_child("foreign", true);
    EXPECT_TRUE(foreign.is_open());  // root may open it, but it is not ours
    EXPECT_FALSE(foreign.is_private());
}

// A file of the same name is replaced; a link of that name is replaced too, and what it
// points at is left as it was; nothing else stays behind in the directory.
TEST(DirectoryHandle, ReplaceFileReplacesTheEntryAndNeverWritesThroughALink) {
    TempDir dir;
    TempDir elsewhere;
    elsewhere.write("target", "untouched");
    fs::create_symlink(elsewhere.file("target"), dir.file("linked.txt"));
    const auto handle = platform::DirectoryHandle::open(dir.path());

    EXPECT_EQ(handle.replace_file("new.bin", std::string("a\0b\r\n", 5), false), 1);
    EXPECT_EQ(read_file(dir.file("new.bin")), std::string("a\0b\r\n", 5));
    EXPECT_EQ(mode_of(dir.file("new.bin")), 0600u);
    EXPECT_EQ(handle.replace_file("new.bin", "second", true), 1);
    EXPECT_EQ(read_file(dir.file("new.bin")), "second");
    EXPECT_EQ(handle.replace_file("empty", "", true), 1);
    EXPECT_EQ(read_file(dir.file("empty")), "");

    EXPECT_EQ(handle.replace_file("linked.txt", "mail bytes", false), 1);
    EXPECT_FALSE(fs::is_symlink(dir.file("linked.txt")));
    EXPECT_EQ(read_file(dir.file("linked.txt")), "mail bytes");
    EXPECT_EQ(read_file(elsewhere.file("target")), "untouched");

    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    EXPECT_EQ(handle.replace_file("sub", "x", false), 0);  // a directory stays
    EXPECT_EQ(handle.replace_file("a/b", "x", false), 0);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"empty", "linked.txt", "new.bin", "sub"}));
}

}  // namespace
