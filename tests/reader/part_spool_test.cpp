#include "reader/part_spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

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

PartDirectory into(const std::string& path, bool* asked = nullptr, bool private_files = true) {
    return [path, asked, private_files] {
        if (asked != nullptr) *asked = true;
        return PartPlace{platform::DirectoryHandle::open(path), "", private_files};
    };
}

[[maybe_unused]] unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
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
    EXPECT_EQ(read_file(dir.file(named->file)), std::string("123\0" "4", 5));
#ifndef _WIN32
    // Windows keeps the file private through its access list, which no mode shows.
    EXPECT_EQ(mode_of(dir.file(named->file)), 0600u);
#endif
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
    spool.start([] { return PartPlace{{}, "Refused: here", true}; }, 10);
    spool.part_bytes("a.bin", "application/x", "12");
    spool.part_end("a.bin", "application/x");
    EXPECT_EQ(spool.refusal(), "Refused: here");
    std::optional<MessagePart> part = spool.take();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->name, "a.bin");
    EXPECT_TRUE(part->file.empty());

    spool.start(PartDirectory(), 10);  // no directory wanted: not refused either
    spool.part_bytes("a.bin", "application/x", "12");
    spool.part_end("a.bin", "application/x");
    EXPECT_EQ(spool.refusal(), "");
    part = spool.take();
    ASSERT_TRUE(part);
    EXPECT_TRUE(part->file.empty());
}

// A part is placed under its name through the directory it was written in, and never over an
// entry that is there: a file of that name keeps its bytes and the part gets the next free
// numbered name; a link of that name stays and is not written through; the -file: run's files
// get the user's usual mode.
TEST(PartSpool, PlacingNeverReplacesAnEntry) {
#ifdef _WIN32
    GTEST_SKIP() << "a link in the way: wine makes no symbolic links";
#endif
    TempDir dir;
    TempDir elsewhere;
    elsewhere.write("target", "untouched");
    dir.write("report.doc", "an older and longer report");
    dir.write("report-1.doc", "the first copy");
    std::filesystem::create_symlink(elsewhere.file("target"), dir.file("linked.txt"));
    PartSpool spool;
    spool.start(into(dir.path(), nullptr, false), 10);
    for (const char* name : {"report.doc", "linked.txt", "fresh", "gone.bin"}) {
        spool.part_bytes(name, "application/x", name);
        spool.part_end(name, "application/x");
    }
    std::vector<std::string> given;
    for (int i = 0; i < 3; ++i) {
        const std::optional<MessagePart> part = spool.take();
        ASSERT_TRUE(part);
        const std::optional<std::string> name = spool.place(*part, part->name);
        ASSERT_TRUE(name);
        given.push_back(*name);
    }
    EXPECT_EQ(given, (std::vector<std::string>{"report-2.doc", "linked-1.txt", "fresh"}));
    const std::optional<MessagePart> last = spool.take();
    ASSERT_TRUE(last);
    spool.discard(*last);
    EXPECT_EQ(read_file(dir.file("report.doc")), "an older and longer report");
    EXPECT_EQ(read_file(dir.file("report-1.doc")), "the first copy");
    EXPECT_EQ(read_file(dir.file("report-2.doc")), "report.doc");
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(dir.file("report-2.doc")), 0666u & ~mask);
#endif
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("linked.txt")));
    EXPECT_EQ(read_file(dir.file("linked-1.txt")), "linked.txt");
    EXPECT_EQ(read_file(elsewhere.file("target")), "untouched");
    EXPECT_EQ(entries(dir.path()), 6u);
}

}  // namespace
