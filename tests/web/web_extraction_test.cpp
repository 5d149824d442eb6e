// The web face's extraction directories: their names by host and user, and the removal of the
// files that outlived the site's lifetime.
#include "web/web_extraction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "reader/data_directory.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

// Digests worked out apart from the program: SHA-256 of host, a 0 byte and user.
TEST(ExtractionKey, DigestOfHostInLowercaseAndUser) {
    const std::string localhost_ann = "65d2a9643bf213e0837d72749dda49aa499d78eba06a4f7b9c78821ad0cef513";
    EXPECT_EQ(extraction_key("localhost", "ann"), localhost_ann);
    EXPECT_EQ(extraction_key("LocalHost", "ann"), localhost_ann);
    EXPECT_EQ(extraction_key("localhost", "bob"), "6220629fa1076a4ba22f441d06e29145068da574197c2e9ab7b83156a866e23b");
    EXPECT_EQ(extraction_key("mail.example", "ann"), "2fc93a4de3d2f0a40bbe2d826f31de00c2b1b34fcb97348eca2beb4601c966b3");
    // The 0 byte keeps host and user apart; the user keeps its letter case.
    EXPECT_NE(extraction_key("ab", "c"), extraction_key("a", "bc"));
    EXPECT_NE(extraction_key("localhost", "Ann"), localhost_ann);

    set_data_directory("/srv/data");
    EXPECT_EQ(web_extraction_directory("localhost", "../ann"),
              platform::join_path(platform::join_path("/srv/data", "zenmar.tmp"),
                                  extraction_key("localhost", "../ann")));
    set_data_directory(platform::default_data_directory());
}

TEST(ExtractionExpiry, FilesGoOnceTheirLifetimeHasPassed) {
    const std::int64_t now = 1'000'000'000;
    const struct {
        std::int64_t age;  // seconds
        std::int64_t lifetime;  // minutes
        bool expired;
    } cases[] = {
        {0, 30, false},         {1799, 30, false}, {1800, 30, true}, {86400, 30, true},
        {0, 0, true},           {-60, 0, false},  // written "later" than now: kept
        {now, 52'704'000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_expired(now - c.age, now, c.lifetime), c.expired) << c.age << "s, " << c.lifetime << "min";
}

class ExpiredFiles : public ::testing::Test {
protected:
    // A file last changed `age` ago.
    void put(const std::string& path, std::chrono::seconds age) {
        testing_support::write_file(path, "x");
        fs::last_write_time(path, std::chrono::file_clock::now() - age);
    }
    testing_support::TempDir data;
};

TEST_F(ExpiredFiles, OnlyOldFilesOfTheDirectoryItselfGo) {
    const std::string dir = data.file("key");
    fs::create_directories(dir + "/sub");
    put(dir + "/old.doc", std::chrono::hours(2));
    put(dir + "/.hidden", std::chrono::hours(2));
    put(dir + "/fresh.doc", std::chrono::minutes(1));
    put(dir + "/sub/old.doc", std::chrono::hours(2));
    remove_expired_files(dir, 30);
    EXPECT_FALSE(fs::exists(dir + "/old.doc"));
    EXPECT_FALSE(fs::exists(dir + "/.hidden"));
    EXPECT_TRUE(fs::exists(dir + "/fresh.doc"));
    EXPECT_TRUE(fs::exists(dir + "/sub/old.doc"));

    remove_expired_files(dir, 0);
    EXPECT_FALSE(fs::exists(dir + "/fresh.doc"));
    EXPECT_TRUE(fs::exists(dir + "/sub/old.doc"));
}

// A link in the directory lives as long as the file it names, and goes as an entry itself.
TEST_F(ExpiredFiles, ALinkGoesWithTheFileItNames) {
#ifdef _WIN32
    GTEST_SKIP() << "wine makes no symbolic links";
#endif
    const std::string dir = data.file("key");
    fs::create_directories(dir);
    put(dir + "/fresh.doc", std::chrono::minutes(1));
    fs::create_symlink(dir + "/fresh.doc", dir + "/link");
    remove_expired_files(dir, 30);
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir + "/link")));
    remove_expired_files(dir, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir + "/link")));
}

// A link planted in the directory's place leads nowhere: the files it points at stay.
TEST_F(ExpiredFiles, ALinkInPlaceOfTheDirectoryIsNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "wine makes no symbolic links";
#endif
    const std::string elsewhere = data.file("elsewhere");
    fs::create_directories(elsewhere);
    put(elsewhere + "/old.doc", std::chrono::hours(2));
    fs::create_directory_symlink(elsewhere, data.file("key"));
    remove_expired_files(data.file("key"), 30);
    remove_expired_files(data.file("missing"), 30);
    EXPECT_TRUE(fs::exists(elsewhere + "/old.doc"));
}

// In a root others may write into, a directory could be swapped for a link between the check
// and the removals: nothing is removed there.
TEST_F(ExpiredFiles, NothingGoesFromATreeOthersCanChange) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree is opened to others with POSIX file modes; Windows keeps who may "
                    "write in an access list";
#endif
    const std::string dir = data.file("zenmar.tmp/key");
    fs::create_directories(dir);
    put(dir + "/old.doc", std::chrono::hours(2));
    fs::permissions(data.file("zenmar.tmp"), fs::perms(01777));
    remove_expired_files(dir, 30);
    EXPECT_TRUE(fs::exists(dir + "/old.doc"));
    fs::permissions(data.file("zenmar.tmp"), fs::perms(0700));
    remove_expired_files(dir, 30);
    EXPECT_FALSE(fs::exists(dir + "/old.doc"));
}

}  // namespace
