#include "core/directory_lister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testing_support::TempDir;

// The names, sorted: the system's order is its own.
std::vector<std::string> list(const std::string& pattern) {
    std::vector<std::string> names = matching_file_names(pattern);
    std::sort(names.begin(), names.end());
    return names;
}

class DirectoryListerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a.txt", "b.txt", "c.dat", "noext", ".hidden"}) dir.write(name, "x");
        // Directories, one of them with a name that the file masks below also match.
        std::filesystem::create_directory(dir.file("sub.txt"));
        std::filesystem::create_directory(dir.file("subdir"));
        dir.write("subdir/inner.txt", "y");
    }
    TempDir dir;
};

TEST_F(DirectoryListerTest, MasksListMatchingFilesByNameAloneAndLeaveDirectoriesOut) {
    struct Case {
        std::string mask;
        std::vector<std::string> names;
    };
    const std::vector<std::string> all = {".hidden", "a.txt", "b.txt", "c.dat", "noext"};
    const std::vector<Case> cases = {
        {"*.txt", {"a.txt", "b.txt"}},
        {"*.*", all},  // every file, names without a dot and hidden ones included
        {"*", all},
        {"?.dat", {"c.dat"}},
        {".h*", {".hidden"}},
        {"noext", {"noext"}},
        {"sub*", {}},   // matches only directories
        {"zzz*", {}},   // matches nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(list(dir.path() + "/" + c.mask), c.names);
        EXPECT_EQ(list(dir.path() + "\\" + c.mask), c.names);
    }
}

TEST_F(DirectoryListerTest, UnreachableSearchesGiveNoNames) {
    EXPECT_EQ(list(dir.path() + "/missing/*.*"), std::vector<std::string>{});
    EXPECT_EQ(list(dir.file("a.txt") + "/*"), std::vector<std::string>{});  // a file as directory
    EXPECT_EQ(list(dir.path() + "/"), std::vector<std::string>{});
    EXPECT_EQ(list(""), std::vector<std::string>{});
}

TEST_F(DirectoryListerTest, NamesComeWithoutTheirDirectory) {
    EXPECT_EQ(list(dir.path() + "/subdir\\*.txt"), std::vector<std::string>{"inner.txt"});
}

}  // namespace
