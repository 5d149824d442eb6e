/*
 * Checks the file calls of the platform layer against a real directory: status, temporary files
 * and directories, private directories and mask searches. Each test works in its own TempDir and
 * compares the results with what std::filesystem sees. The calls share a convention: 1 for
 * success, 0 for failure, with output arguments left alone on failure where that is checked.
 * Permission bits are compared through one helper, which has nothing to compare on Windows.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The permission bits of `path` are `expected`. Windows keeps files private through their
// access lists, which these bits do not show: there the check holds by itself.
bool private_bits([[maybe_unused]] const std::string& path, [[maybe_unused]] fs::perms expected) {
#ifdef _WIN32
    return true;
#else
    // Compared for equality, so a missing owner bit fails as much as an extra one for group or
    // others.
    return (fs::status(path).permissions() & fs::perms::all) == expected;
#endif
}

TEST(FileStatus, ReportsSizeKindAndAbsence) {
    TempDir dir;
    dir.write("five", "12345");
    dir.write("empty", "");
    platform::FileStatus status;
    ASSERT_EQ(platform::file_status(dir.file("five").c_str(), status), 1);
    EXPECT_EQ(status.size, 5);
    EXPECT_FALSE(status.is_directory);
    ASSERT_EQ(platform::file_status(dir.file("empty").c_str(), status), 1);
    EXPECT_EQ(status.size, 0);
    ASSERT_EQ(platform::file_status(dir.path().c_str(), status), 1);
    EXPECT_TRUE(status.is_directory);

    // The modification time in seconds since 1970, whatever the file system's own clock.
    const auto moment = std::chrono::sys_seconds(std::chrono::seconds(1'000'000'000));
    // The file clock may count from another epoch than the system clock, so the moment is
    // converted before it is set.
    fs::last_write_time(dir.file("five"), std::chrono::file_clock::from_sys(moment));
    ASSERT_EQ(platform::file_status(dir.file("five").c_str(), status), 1);
    EXPECT_EQ(status.modified, 1'000'000'000);

    // The size of 77 is a marker: it must survive a missing file, an empty name and a null
    // pointer.
    platform::FileStatus untouched;
    untouched.size = 77;
    EXPECT_EQ(platform::file_status(dir.file("missing").c_str(), untouched), 0);
    EXPECT_EQ(platform::file_status("", untouched), 0);
    EXPECT_EQ(platform::file_status(nullptr, untouched), 0);
    EXPECT_EQ(untouched.size, 77);
}

TEST(TempFiles, FilesArePrivateUniqueAndEmpty) {
    TempDir dir;
    std::string first, second;
    ASSERT_EQ(platform::make_temp_file(dir.path().c_str(), "att", first), 1);
    // Same directory and same prefix, so the call itself has to make the names differ; the files
    // must already exist on return.
    ASSERT_EQ(platform::make_temp_file(dir.path().c_str(), "att", second), 1);
    EXPECT_NE(first, second);
    for (const std::string& path : {first, second}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs::path(path).parent_path(), fs::path(dir.path()));
        // rfind() with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(fs::path(path).filename().string().rfind("att", 0), 0u);
        ASSERT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::file_size(path), 0u);
        EXPECT_TRUE(private_bits(path, fs::perms::owner_read | fs::perms::owner_write));
    }

    // Without a directory the file goes to the system's temporary directory.
    std::string in_temp;
    ASSERT_EQ(platform::make_temp_file(nullptr, "zt", in_temp), 1);
    EXPECT_EQ(fs::path(in_temp).parent_path(), fs::path(platform::temp_directory()));
    // This file lies outside the TempDir and has to be removed by hand.
    EXPECT_EQ(platform::remove_file(in_temp.c_str()), 1);
    EXPECT_FALSE(fs::exists(in_temp));

    std::string failed = "unchanged";
    EXPECT_EQ(platform::make_temp_file(dir.file("missing").c_str(), "x", failed), 0);
    EXPECT_EQ(failed, "unchanged");
}

TEST(TempFiles, DirectoriesArePrivateAndUnique) {
    TempDir dir;
    std::string first, second;
    // As with files, the same prefix twice must give two directories, and both exist on return.
    ASSERT_EQ(platform::make_temp_directory(dir.path().c_str(), "up", first), 1);
    ASSERT_EQ(platform::make_temp_directory(dir.path().c_str(), "up", second), 1);
    EXPECT_NE(first, second);
    ASSERT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(private_bits(first, fs::perms::owner_all));
    // Done while the directory is still empty.
    EXPECT_EQ(platform::remove_directory(first.c_str()), 1);
    EXPECT_FALSE(fs::exists(first));

    const std::string made = dir.file("made");
    EXPECT_EQ(platform::make_private_directory(made.c_str()), 1);
    EXPECT_EQ(platform::make_private_directory(made.c_str()), 1);  // already there
    EXPECT_TRUE(private_bits(made, fs::perms::owner_all));
    dir.write("plain", "x");
    EXPECT_EQ(platform::make_private_directory(dir.file("plain").c_str()), 0);
}

// Pairs each name with whether it is a directory. Any result of next() other than 1 ends the loop,
// so a directory that does not exist looks like one without matches. Sorting makes the result
// independent of the file system's order.
std::vector<std::pair<std::string, bool>> search(const std::string& pattern) {
    std::vector<std::pair<std::string, bool>> found;
    platform::DirectorySearch s(pattern.c_str());
    platform::DirectoryEntry entry;
    while (s.next(entry) == 1) found.emplace_back(entry.name, entry.is_directory);
    std::sort(found.begin(), found.end());
    return found;
}

TEST(DirectorySearch, BackslashesSeparateDirectoriesAndMasksKnowOnlyStarAndQuestionMark) {
    TempDir dir;
    fs::create_directories(dir.file("one/two"));
    for (const char* name : {"one/two/a.txt", "one/two/ab.txt", "one/two/x[1].txt",
                             "one/two/x1.txt", "one/two/.hidden.txt"})
        dir.write(name, "");
    using Found = std::vector<std::pair<std::string, bool>>;

    // Backslashes have to work on every system, also where they are ordinary characters in a file
    // name.
    const std::string nested = dir.path() + "\\one\\two\\";
    // The star takes in a leading dot, unlike in a shell. The expected order is by byte value:
    // "x1" comes before "x[".
    EXPECT_EQ(search(nested + "*.txt"), (Found{{".hidden.txt", false},
                                               {"a.txt", false},
                                               {"ab.txt", false},
                                               {"x1.txt", false},
                                               {"x[1].txt", false}}));
    EXPECT_EQ(search(nested + "?.txt"), (Found{{"a.txt", false}}));
    // Brackets stand for themselves; read as a set, the mask would find x1.txt instead.
    EXPECT_EQ(search(nested + "x[1].txt"), (Found{{"x[1].txt", false}}));
    EXPECT_EQ(search(nested + "*b*"), (Found{{"ab.txt", false}}));
    // "*.*" means every name, even "two", which has no dot, and the search also reports "." and
    // "..".
    EXPECT_EQ(search(dir.path() + "/one/*.*"),
              (Found{{".", true}, {"..", true}, {"two", true}}));
    // A mask must cover the whole name: "*.tx" does not match the beginning of "a.txt".
    EXPECT_EQ(search(nested + "*.tx"), Found{});
    EXPECT_EQ(search(dir.path() + "\\nowhere\\*.*"), Found{});
}

}  // namespace

TEST(PrivateDirectories, OnlyARealDirectoryOfThisUserCounts) {
    testing_support::TempDir dir;
    const std::string made = dir.file("mine");
    // The first call creates the directory, the second accepts it as it stands; both return 1, so
    // a caller cannot tell the two apart.
    EXPECT_EQ(platform::make_private_directory(made.c_str()), 1);
    EXPECT_EQ(platform::make_private_directory(made.c_str()), 1);  // already there: still fine
    EXPECT_TRUE(private_bits(made, fs::perms::owner_all));

    dir.write("file", "x");
    EXPECT_EQ(platform::make_private_directory(dir.file("file").c_str()), 0);
    EXPECT_EQ(platform::make_private_directory(""), 0);

    // The same test without making anything.
    EXPECT_EQ(platform::is_own_directory(made.c_str()), 1);
    EXPECT_EQ(platform::is_own_directory(dir.file("file").c_str()), 0);
    // Asking about a missing name must not create it, which the next line confirms.
    EXPECT_EQ(platform::is_own_directory(dir.file("missing").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));

#ifdef _WIN32
    // The skip comes after the checks that need no link, so those still run on Windows.
    GTEST_SKIP() << "a link planted in the way: wine makes no symbolic links";
#endif
    // A link planted where the directory should be is refused, even when it leads to a directory.
    const std::string link = dir.file("planted");
    // The target is the directory accepted above, so the refusal is about the link and not about
    // where it leads.
    std::filesystem::create_directory_symlink(made, link);
    EXPECT_EQ(platform::make_private_directory(link.c_str()), 0);
    EXPECT_EQ(platform::is_own_directory(link.c_str()), 0);
}
