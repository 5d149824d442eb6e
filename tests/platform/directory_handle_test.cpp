// Directories opened and written through a handle: what every system's implementation does.
// Permission modes, ownership and links are in directory_handle_modes_test.cpp.
#include "platform/directory_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Sorted because the iterator promises no order. It leaves out "." and ".." but does list other
// names starting with a dot, so a forgotten working file would show.
std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(DirectoryHandle, CreatesChildrenAndOpensOnlyDirectoriesByOneName) {
    TempDir dir;
    const auto base = platform::DirectoryHandle::open(dir.path());
    ASSERT_TRUE(base.is_open());

    // The second argument allows creation. It makes a missing child, does no harm to one that
    // exists, and without it a missing name fails.
    const auto made = base.open_child("made", true);
    EXPECT_TRUE(made.is_open());
    EXPECT_TRUE(made.is_private());
    EXPECT_TRUE(fs::is_directory(dir.file("made")));
    EXPECT_TRUE(base.open_child("made", false).is_open());   // there already
    EXPECT_FALSE(base.open_child("missing", false).is_open());

    dir.write("plain", "x");
    // Permission to create does not turn an existing file into a directory. "made/.." would lead
    // back to the base itself, yet it is refused, since a child is given by one plain name.
    EXPECT_FALSE(base.open_child("plain", true).is_open());
    EXPECT_FALSE(base.open_child("made/..", true).is_open());
    EXPECT_FALSE(base.open_child("", true).is_open());
    EXPECT_FALSE(platform::DirectoryHandle::open(dir.file("plain")).is_open());
}

// A file of the same name is replaced; nothing else stays behind in the directory.
TEST(DirectoryHandle, ReplaceFileReplacesTheEntryByteForByte) {
    TempDir dir;
    const auto handle = platform::DirectoryHandle::open(dir.path());

    // The explicit length 5 keeps the zero byte, which would otherwise end the literal after "a";
    // the CR LF must come back unchanged.
    EXPECT_EQ(handle.replace_file("new.bin", std::string("a\0b\r\n", 5)), 1);
    EXPECT_EQ(read_file(dir.file("new.bin")), std::string("a\0b\r\n", 5));
    EXPECT_EQ(handle.replace_file("new.bin", "second"), 1);
    EXPECT_EQ(read_file(dir.file("new.bin")), "second");
    EXPECT_EQ(handle.replace_file("empty", ""), 1);
    EXPECT_EQ(read_file(dir.file("empty")), "");

    ASSERT_TRUE(fs::create_directory(dir.file("sub")));
    EXPECT_EQ(handle.replace_file("sub", "x"), 0);  // a directory stays
    EXPECT_EQ(handle.replace_file("a/b", "x"), 0);
    // The complete listing also covers the two refused calls: neither leaves a partly written file
    // behind.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"empty", "new.bin", "sub"}));
}

}  // namespace
