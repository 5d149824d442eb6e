// Directories opened through a handle: permission modes, ownership and links (POSIX).
#include "platform/directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Any id other than that of the user running the test would do; it serves as the group id too.
constexpr uid_t kNobody = 65534;

// lstat() looks at a link itself, not at its target. The mask keeps the set-id and sticky bits, so
// results go up to 0xFFF, and 0xFFFF for a failure can never equal a real mode.
unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777u) : 0xFFFFu;
}

TEST(DirectoryHandleModes, MakesChildrenPrivateAndNeverFollowsALinkToOne) {
    TempDir dir;
    TempDir elsewhere;
    const auto base = platform::DirectoryHandle::open(dir.path());
    ASSERT_TRUE(base.open_child("made", true).is_open());
    EXPECT_EQ(mode_of(dir.file("made")), 0700u);
    // The link leads to a real directory, so a refusal can only be due to the link.
    fs::create_directory_symlink(elsewhere.path(), dir.file("link"));
    EXPECT_FALSE(base.open_child("link", true).is_open());
    EXPECT_FALSE(base.open_child("link", false).is_open());
}

TEST(DirectoryHandleModes, PrivateMeansOwnedAndWritableByNobodyElse) {
    TempDir dir;
    const auto base = platform::DirectoryHandle::open(dir.path());
    struct Case {
        const char* name;
        mode_t mode;
        bool is_private;
    };
    // Write permission for group or others decides, as in mode & 022: 0755 gives 0, 0770 gives 020
    // and 0703 gives 002. The sticky bit does not make up for it.
    const Case cases[] = {
        {"owner-only", 0700, true},
        {"readable", 0755, true},
        {"group-writable", 0770, false},
        {"shared-sticky", 01777, false},
        {"other-writable", 0703, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(::mkdir(dir.file(c.name).c_str(), 0700), 0);
        // mkdir() has its mode narrowed by the umask, chmod() does not: with umask 022, 0770 would
        // become 0750 and count as private.
        ASSERT_EQ(::chmod(dir.file(c.name).c_str(), c.mode), 0);
        EXPECT_EQ(base.open_child(c.name, false).is_private(), c.is_private) << c.name;
    }
    // Placed after the loop, so the mode cases run for every user.
    if (::geteuid() != 0) GTEST_SKIP() << "making a directory of another user needs root";
    // Mode 0700 passes the mode rule, which leaves the owner as the only reason to be refused.
    ASSERT_EQ(::mkdir(dir.file("foreign").c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.file("foreign").c_str(), kNobody, kNobody), 0);
    const auto foreign = base.open_child("foreign", true);
    EXPECT_TRUE(foreign.is_open());  // root may open it, but it is not ours
    EXPECT_FALSE(foreign.is_private());
}

// A new file is the owner's alone; a link of that name is replaced, and what it points at is
// left as it was.
TEST(DirectoryHandleModes, ReplaceFileWritesPrivateFilesAndNeverWritesThroughALink) {
    TempDir dir;
    TempDir elsewhere;
    elsewhere.write("target", "untouched");
    fs::create_symlink(elsewhere.file("target"), dir.file("linked.txt"));
    const auto handle = platform::DirectoryHandle::open(dir.path());

    EXPECT_EQ(handle.replace_file("new.bin", "bytes"), 1);
    EXPECT_EQ(mode_of(dir.file("new.bin")), 0600u);
    EXPECT_EQ(handle.replace_file("linked.txt", "mail bytes"), 1);
    // The entry itself was exchanged: the name is now a regular file, and the link's target keeps
    // its text.
    EXPECT_FALSE(fs::is_symlink(dir.file("linked.txt")));
    EXPECT_EQ(read_file(dir.file("linked.txt")), "mail bytes");
    EXPECT_EQ(read_file(elsewhere.file("target")), "untouched");
}

}  // namespace
