#include "reader/part_spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

using testing_support::TempDir;
using testing_support::read_file;

namespace {

std::size_t entries(const std::string& directory) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        (void)entry;
        ++count;
    }
    return count;
}

PartDirectory into(const std::string& path, bool* asked = nullptr) {
    return [path, asked](std::string& out) {
        if (asked != nullptr) *asked = true;
        out = path;
        return true;
    };
}

// Parts come back in the order they ended: a named part's bytes in a file of the directory, an
// unnamed part's text cut at the ceiling; parts not taken leave no file behind.
TEST(PartSpool, PartsComeBackInOrderAndUntakenFilesGo) {
    TempDir dir;
    PartSpool spool;
    bool asked = false;
    spool.start(into(dir.path(), &asked), 10);
    EXPECT_FALSE(asked);  // prepared only when a named part comes
    spool.part_bytes("a.bin", "application/x", "12");
    spool.part_bytes("a.bin", "application/x", std::string("3\0" "4", 3));
    spool.part_end("a.bin", "application/x");
    spool.part_bytes("", "text/plain", "hello ");
    spool.part_bytes("", "text/plain", "world, and more");
    spool.part_end("", "text/plain");
    spool.part_end(std::string("\0x", 2), "text/html");  // a name from a 0 byte on: unnamed
    spool.part_end("empty.txt", "text/plain");
    EXPECT_TRUE(asked);
    ASSERT_EQ(spool.count(), 4);

    const std::optional<MessagePart> named = spool.take();
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "a.bin");
    EXPECT_EQ(named->type, "application/x");
    EXPECT_EQ(std::filesystem::path(named->file).parent_path(), dir.path());
    EXPECT_EQ(read_file(named->file), std::string("123\0" "4", 5));
    const std::optional<MessagePart> text = spool.take();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text, "hello worl");
    EXPECT_TRUE(text->cut);
    const std::optional<MessagePart> unnamed = spool.take();
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->text, "");
    EXPECT_FALSE(unnamed->cut);
    EXPECT_TRUE(unnamed->file.empty());
    EXPECT_EQ(spool.count(), 1);
    EXPECT_EQ(entries(dir.path()), 2u);  // a.bin's file and empty.txt's, not yet taken

    spool.start(into(dir.path()), 10);  // the next message: empty.txt was never taken
    EXPECT_EQ(entries(dir.path()), 1u);
    spool.part_bytes("b.bin", "application/x", "xyz");  // a message that ends half way
    spool.start(PartDirectory(), 10);
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_FALSE(spool.take());
}

TEST(PartSpool, RefusedOrMissingDirectoryKeepsNoBytes) {
    TempDir dir;
    PartSpool spool;
    spool.start([](std::string&) { return false; }, 10);
    spool.part_bytes("a.bin", "application/x", "12");
    spool.part_end("a.bin", "application/x");
    EXPECT_TRUE(spool.directory_refused());
    std::optional<MessagePart> part = spool.take();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name, "a.bin");
    EXPECT_TRUE(part->file.empty());

    spool.start(PartDirectory(), 10);  // no directory wanted: not refused either
    spool.part_bytes("a.bin", "application/x", "12");
    spool.part_end("a.bin", "application/x");
    EXPECT_FALSE(spool.directory_refused());
    part = spool.take();
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->file.empty());
}

}  // namespace
