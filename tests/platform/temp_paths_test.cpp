// Temporary files: where they are made (TMPDIR) and the removal a stopping signal performs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/temp_paths.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TempDir;

bool exists(const std::string& path) {
    platform::FileStatus status;
    return platform::file_status(path.c_str(), status) == 1;
}

TEST(TempPaths, TheTemporaryDirectoryFollowsAnAbsoluteTmpdir) {
#ifdef _WIN32
    // Without TMPDIR: the user's temporary directory, as the system names it.
    const std::string fallback = [] {
        ScopedEnvironment env({{"TMPDIR", std::nullopt}});
        return std::string(platform::temp_directory());
    }();
    ASSERT_EQ(fallback.substr(1, 2), ":\\") << fallback;
    const std::string absolute = "D:\\spool\\work";
#else
    const std::string fallback = "/tmp";
    const std::string absolute = "/var/spool/work";
#endif
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, fallback},
        {absolute, absolute},
        {"", fallback},
        {"relative/dir", fallback},
    };
    for (const auto& [tmpdir, expected] : cases) {
        ScopedEnvironment env({{"TMPDIR", tmpdir}});
        EXPECT_EQ(std::string(platform::temp_directory()), expected) << tmpdir.value_or("(unset)");
    }
}

TEST(TempPaths, TrackedPathsGoFilesFirstAndRemovedOnesAreForgotten) {
    TempDir dir;
    ScopedEnvironment env({{"TMPDIR", dir.path()}});
    std::string spool;
    std::string upload_directory;
    ASSERT_EQ(platform::make_temp_file(nullptr, "spool-", spool), 1);
    ASSERT_EQ(std::filesystem::path(spool).parent_path(), std::filesystem::path(dir.path()));
    ASSERT_EQ(std::filesystem::path(spool).filename().string().rfind("spool-", 0), 0u) << spool;
    ASSERT_EQ(platform::make_temp_directory(nullptr, "up-", upload_directory), 1);
    // A file in the directory, tracked after it, and a file that is removed in the normal way.
    const std::string upload = upload_directory + "/form.bin";
    testing_support::write_file(upload, "uploaded");
    ASSERT_TRUE(platform::track_temp_path(upload.c_str()));
    std::string done_with;
    ASSERT_EQ(platform::make_temp_file(nullptr, "done-", done_with), 1);
    ASSERT_EQ(platform::remove_file(done_with.c_str()), 1);
    // A file of the same name made afterwards by someone else is not the run's to remove.
    testing_support::write_file(done_with, "not ours");
    const std::string kept = dir.file("kept.txt");
    testing_support::write_file(kept, "never tracked");

    platform::remove_tracked_temp_paths();
    EXPECT_FALSE(exists(spool));
    EXPECT_FALSE(exists(upload));
    EXPECT_FALSE(exists(upload_directory));
    EXPECT_TRUE(exists(done_with));
    EXPECT_TRUE(exists(kept));
}

TEST(TempPaths, APathTooLongForTheTableIsNotTracked) {
    EXPECT_FALSE(platform::track_temp_path(std::string(platform::kTrackedPathLength, 'x').c_str()));
    EXPECT_FALSE(platform::track_temp_path(""));
}

}  // namespace
