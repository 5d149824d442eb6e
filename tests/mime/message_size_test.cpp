// The size a message will have on the wire, known before it is written (a server's SIZE limit
// is checked with it before MAIL FROM): exact without attachments, never below the written
// size with them, and close to it for files that go as base64.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mime/message_writer.h"
#include "collected_stream.h"
#include "support/run_program.h"

using mime::Message;
using mime::WriteOptions;

namespace {

using Collected = mime_test::CollectedStream;

// The size the SIZE limit counts: what was written without the end-of-data line (".\r\n"
// after the last line end). The contents here hold no line that starts with a dot, so no
// byte was added by dot-stuffing.
std::uint64_t written_size(const Message& message, const WriteOptions& options) {
    Collected out;
    std::int32_t body = 0;
    EXPECT_EQ(mime::write_message_data(out, message, options, body), 1);
    if (options.raw) return out.bytes.size();
    EXPECT_EQ(out.bytes.substr(out.bytes.size() - 5), "\r\n.\r\n");
    EXPECT_EQ(out.bytes.find("\r\n."), out.bytes.size() - 5) << "a stuffed line";
    return out.bytes.size() - 3;
}

std::string random_bytes(std::size_t n) {
    std::mt19937 generator(42);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
    WriteOptions options;
    // How far above the written size the bound may be: some 200 bytes for the lines that
    // announce the body, some 100 for each file's part.
    std::uint64_t room;
};

WriteOptions with(bool use_mime, bool map_8bit, bool binary, bool raw) {
    WriteOptions options;
    options.use_mime = use_mime;
    options.map_8bit = map_8bit;
    options.binary = binary;
    options.raw = raw;
    return options;
}

}  // namespace

TEST(MessageSize, TheBoundIsExactWithoutFilesAndCloseWithThem) {
    const WriteOptions plain = with(true, true, false, false);
    const std::string long_line = std::string(3000, 'x') + "\r\n";
    const std::string latin = "caf\xE9 cr\xE8me, = sign and a tab\t\r\nsecond line\r\n";
    const Case cases[] = {
        {"ASCII text", "Hello world\r\nsecond line\r\n", {}, plain, 0},
        {"8-bit text, encoded", latin + long_line, {}, plain, 0},
        {"8-bit text as it is", latin, {}, with(true, false, false, false), 0},
        {"without MIME lines", "caf\xC3\xA9\r\n" + long_line, {}, with(false, true, false, false), 0},
        {"no text", "", {}, plain, 0},
        {"raw text", "Subject: x\r\n\r\nbody\r\n.\r\n", {}, with(true, true, false, true), 0},
        {"a binary file of every length mod 3 and an empty one", "see the files\r\n",
         {{"a.bin", random_bytes(100000)}, {"b.bin", random_bytes(1)}, {"c.bin", random_bytes(2)},
          {"d.bin", random_bytes(3)}, {"empty.bin", ""}},
         plain, 200 + 5 * 100},
        {"a file with a long name beyond ASCII, no text",
         "", {{"r\xC3\xA9sum\xC3\xA9 " + std::string(120, 'n') + ".pdf", random_bytes(5000)}},
         plain, 300},
        {"every file as octet-stream", "x\r\n", {{"notes.txt", latin}}, with(true, true, true, false),
         300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        Message message;
        message.to = "Ann <ann@example.com>, bob@example.org";
        message.from = "me@example.com";
        message.subject = "Quarterly r\xC3\xA9sum\xC3\xA9";
        message.text = c.text;
        for (const auto& [name, content] : c.files) {
            dir.write(name, content);
            message.attachments.push_back(dir.file(name));
        }
        const std::uint64_t bound = mime::message_size_bound(message, c.options);
        const std::uint64_t written = written_size(message, c.options);
        EXPECT_GE(bound, written);
        EXPECT_LE(bound, written + c.room);
    }
}

TEST(MessageSize, ATextFileIsCountedAtItsWorstEncoding) {
    // An attached text file is counted as if every byte were encoded: never below what goes.
    for (const std::string& content :
         {std::string("plain ASCII\r\n"), std::string(2000, '\xE9'), std::string("a\nlone\rends\n"),
          std::string(100, '\0')}) {
        testing_support::TempDir dir;
        dir.write("notes.txt", content);
        Message message;
        message.to = "ann@example.com";
        message.from = "me@example.com";
        message.attachments.push_back(dir.file("notes.txt"));
        for (const WriteOptions& options : {with(true, true, false, false), with(true, false, false, false)})
            EXPECT_GE(mime::message_size_bound(message, options), written_size(message, options));
    }
}
