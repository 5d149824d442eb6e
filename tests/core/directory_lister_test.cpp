#include "core/directory_lister.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testing_support::TempDir;

// Takes every name out of a lister (freeing each), sorted: the system's order is its own.
std::vector<std::string> drain(DirectoryLister& lister) {
    std::vector<std::string> names;
    while (char* name = lister.next_name()) {
        names.emplace_back(name);
        delete[] name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> list(const std::string& pattern) {
    DirectoryLister lister(pattern.c_str());
    return drain(lister);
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
    DirectoryLister from_null(nullptr);
    EXPECT_EQ(from_null.next_name(), nullptr);
}

TEST_F(DirectoryListerTest, NamesComeOneAtATimeThenNullForever) {
    DirectoryLister lister((dir.path() + "/subdir\\*.txt").c_str());
    EXPECT_EQ(lister.names.count, 1);
    char* name = lister.next_name();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "inner.txt");
    delete[] name;
    EXPECT_EQ(lister.next_name(), nullptr);
    EXPECT_EQ(lister.next_name(), nullptr);
    EXPECT_EQ(lister.names.count, 0);
}

TEST_F(DirectoryListerTest, TheListIsTakenAtConstruction) {
    DirectoryLister lister((dir.path() + "/*.dat").c_str());
    dir.write("late.dat", "z");
    EXPECT_EQ(drain(lister), std::vector<std::string>{"c.dat"});
    // A lister destroyed with names still inside frees them (checked by the sanitizer build).
    DirectoryLister unread((dir.path() + "/*.*").c_str());
    EXPECT_EQ(unread.names.count, 6);
}

}  // namespace
