#include "platform/file_streams.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

namespace {

using testing_support::ScopedEnvironment;
using testing_support::TempDir;

// Line ends of both kinds, a lone CR and the byte some systems take for the end of a text file:
// a binary open keeps them all.
const std::string kBytes = std::string("one\ntwo\r\nthree\rfour\x1a five\0six", 28);

// A name beyond ASCII, given as UTF-8 as the program keeps every name.
const std::string kName = "r\xC3\xA9sum\xC3\xA9-\xE2\x82\xAC.bin";  // "résumé-€.bin"

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::vector<std::string> names_in(const std::string& directory) {
    std::vector<std::string> names;
    platform::DirectorySearch search(platform::join_path(directory, "*").c_str());
    for (platform::DirectoryEntry entry; search.next(entry) == 1;)
        if (!entry.is_directory) names.push_back(entry.name);
    return names;
}

std::string read_by_stream(const std::string& path) {
    std::ifstream in = platform::open_input_stream(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_by_file(const std::string& path) {
    File file(platform::open_file(path.c_str(), "rb"));
    EXPECT_NE(file, nullptr) << path;
    std::string bytes;
    if (!file) return bytes;
    char block[64];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;)
        bytes.append(block, got);
    return bytes;
}

// Whichever way a file is written, it lies in its directory under the UTF-8 name the other file
// calls see, and reads back byte for byte both ways.
TEST(FileStreams, Utf8NamesAndBinaryBytesAreTheSameForEveryOpener) {
    const std::vector<std::pair<const char*, std::function<bool(const std::string&)>>> writers = {
        {"ofstream", [](const std::string& path) {
             std::ofstream out = platform::open_output_stream(path, std::ios::binary);
             out.write(kBytes.data(), static_cast<std::streamsize>(kBytes.size()));
             return static_cast<bool>(out.flush());
         }},
        {"fstream", [](const std::string& path) {
             std::fstream out = platform::open_stream(
                 path, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
             out.write(kBytes.data(), static_cast<std::streamsize>(kBytes.size()));
             return static_cast<bool>(out.flush());
         }},
        {"fopen", [](const std::string& path) {
             File out(platform::open_file(path.c_str(), "wb"));
             return out && std::fwrite(kBytes.data(), 1, kBytes.size(), out.get()) == kBytes.size();
         }},
    };
    for (const auto& [opener, write] : writers) {
        SCOPED_TRACE(opener);
        TempDir dir;
        const std::string path = platform::join_path(dir.path(), kName);
        ASSERT_TRUE(write(path));
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{kName});
        platform::FileStatus status;
        ASSERT_EQ(platform::file_status(path.c_str(), status), 1);
        EXPECT_EQ(status.size, static_cast<std::int64_t>(kBytes.size()));
        EXPECT_EQ(read_by_stream(path), kBytes);
        EXPECT_EQ(read_by_file(path), kBytes);
    }
}

TEST(FileStreams, MissingFilesDoNotOpen) {
    TempDir dir;
    const std::string path = platform::join_path(dir.path(), "missing");
    EXPECT_FALSE(platform::open_input_stream(path, std::ios::binary));
    EXPECT_EQ(platform::open_file(path.c_str(), "rb"), nullptr);
    EXPECT_EQ(platform::open_file(nullptr, "rb"), nullptr);
    EXPECT_TRUE(names_in(dir.path()).empty());
}

// The scratch file holds what was written, and nothing of it is left in the temporary
// directory once it is closed.
TEST(FileStreams, ScratchFileKeepsItsBytesAndLeavesNothingBehind) {
    TempDir dir;
    ScopedEnvironment env({{"TMPDIR", dir.path()}});
    File file(platform::open_scratch_file("scratch-"));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(kBytes.data(), 1, kBytes.size(), file.get()), kBytes.size());
    ASSERT_EQ(std::fflush(file.get()), 0);
    std::rewind(file.get());
    std::string back(kBytes.size() + 1, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), file.get()));
    EXPECT_EQ(back, kBytes);
    file.reset();
    EXPECT_TRUE(names_in(dir.path()).empty());
}

}  // namespace
