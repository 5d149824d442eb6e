#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

constexpr std::size_t npos = std::string_view::npos;

TEST(PathSeparators, LastSeparatorIsFoundBeforeTheGivenEnd) {
    // '/' separates on every system.
    struct Case {
        std::string_view path;
        std::size_t end;
        std::size_t found;
    };
    const Case cases[] = {
        {"/a/b", npos, 2}, {"/a/b", 2, 0},  {"/a/b", 1, 0}, {"/a/b", 0, npos},
        {"a/", npos, 1},   {"a/", 1, npos}, {"ab", npos, npos}, {"", npos, npos},
        {"a/b", 99, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::last_path_separator(c.path, c.end), c.found)
            << c.path << " before " << c.end;
}

// What every system's paths must give the code that builds and cuts them: a joined path cuts
// back into its parts, and the places the program starts from are absolute.
TEST(PathSeparators, JoinedPathsCutBackAndStartingPlacesAreAbsolute) {
    for (const std::string directory : {"/srv/data", "/srv/data/", "d", ""}) {
        const std::string joined = platform::join_path(directory, "name.txt");
        EXPECT_EQ(joined.substr(0, directory.size()), directory);
        EXPECT_EQ(platform::last_path_separator(joined), directory.size()) << joined;
        EXPECT_EQ(joined.substr(directory.size() + 1), "name.txt");
        EXPECT_TRUE(platform::is_path_separator(platform::path_separator()));
    }

    EXPECT_TRUE(platform::is_absolute_path(platform::default_data_directory()));
    EXPECT_TRUE(platform::is_absolute_path(
        platform::join_path(platform::default_data_directory(), "zenmar.tmp")));
    for (const char* relative : {"", "zenmar.tmp", "dir/file", "./x", "../x"})
        EXPECT_FALSE(platform::is_absolute_path(relative)) << relative;
}

// The current directory comes back as UTF-8 text, whatever the system's own encoding of names.
TEST(CurrentDirectory, IsTheProcessesDirectoryInUtf8) {
    TempDir dir;
    const std::string name = "cwd-\xC3\xA9t\xC3\xA9";  // "cwd-été"
    const fs::path inside = fs::path(dir.path()) / fs::path(std::u8string(
                                                        name.begin(), name.end()));
    fs::create_directory(inside);
    const fs::path before = fs::current_path();
    fs::current_path(inside);
    std::string path;
    const int error = platform::current_directory(path);
    fs::current_path(before);

    ASSERT_EQ(error, 0);
    EXPECT_TRUE(platform::is_absolute_path(path)) << path;
    const std::size_t cut = platform::last_path_separator(path);
    ASSERT_NE(cut, npos);
    EXPECT_EQ(path.substr(cut + 1), name);
}

}  // namespace
