// The multipart body goes straight to the connection with its length announced before it: the
// announced Content-Length must be the body that follows for every kind of file, nothing may be
// written to the temporary directory on the way, and a file that changes under the send must
// not end the data as if it were whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "mime/message_writer.h"
#include "collected_stream.h"
#include "platform/files.h"
#include "support/run_program.h"
#include "support/scoped_environment.h"

using mime::Message;
using mime::WriteOptions;
using testing_support::TempDir;

namespace {

using Collected = mime_test::CollectedStream;

// Compares what the message writer announces with what it really sends. Each test builds files in
// a temporary directory and calls write, which runs mime::write_message_data into a collecting
// stream and gathers the result, the announced size, the body count and the sent bytes in this
// struct. Length checks first undo the dot-stuffing, since the announced sizes do not count the
// added dots. Tests that must look at or disturb the send while it runs set the stream's on_send
// hook before calling write.
struct Written {
    int result = 0;
    std::string data;               // as sent, dot-stuffed
    std::uint64_t planned = 0;      // the length given before the first byte
    std::int32_t body_bytes = 0;
};

// The caller supplies the stream so that it can install on_send first. The callback stores the
// announced size in w by reference, and the bytes are copied whatever the result, so a failed send
// can be inspected too.
Written write(const Message& message, const WriteOptions& options, Collected& out) {
    Written w;
    w.result = mime::write_message_data(out, message, options, w.body_bytes,
                                        [&w](std::uint64_t size) { w.planned = size; });
    w.data = out.bytes;
    return w;
}

// The data without its dot-stuffing.
std::string unstuffed(const std::string& data) {
    // Only a doubled dot after a line end is reduced, so the closing "\r\n.\r\n" with its single
    // dot stays intact and still counts as 5 bytes.
    return std::regex_replace(data, std::regex("\r\n\\.\\."), "\r\n.");
}

// A linear congruential generator: the unsigned arithmetic wraps by definition, so the same seed
// gives the same bytes on every run. The shift takes bits 16 to 23, as the low bits of such a
// generator repeat quickly.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    return bytes;
}

TEST(MultipartLength, TheAnnouncedLengthIsTheBodySentForEveryKindOfFile) {
    // Line i has i % 97 letters and the ends cycle through CRLF, LF and CR: "\r\n", "a\n", "aa\r",
    // "aaa\r\n". Lengths reach 96, beyond the 76 characters a quoted-printable line may have.
    std::string mixed_ends;
    for (int i = 0; i < 300; ++i)
        mixed_ends += std::string(static_cast<std::size_t>(i % 97), 'a') + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    struct Case {
        const char* name;
        std::string content;
        const char* encoding;  // with map_8bit on
    };
    // The content of nul.txt is built with its length, 14, because a plain C string would end at
    // the NUL after 6 bytes.
    const Case cases[] = {
        {"empty.bin", "", "base64"},
        {"empty.txt", "", "quoted-printable"},
        {"one.bin", "x", "base64"},
        // 54 bytes make exactly one base64 line of 72 characters; one more starts a second.
        {"53.bin", random_bytes(53, 1), "base64"},
        {"54.bin", random_bytes(54, 2), "base64"},
        {"55.bin", random_bytes(55, 3), "base64"},
        {"108.bin", random_bytes(108, 4), "base64"},
        {"large.bin", random_bytes(700 * 1024 + 1, 5), "base64"},
        {"long-lines.txt", std::string(5000, 'l') + "\r\n" + std::string(76, 'm') + "\r\n.", "quoted-printable"},
        {"mixed-ends.txt", mixed_ends, "quoted-printable"},
        {"nul.txt", std::string("before\0after\r\n", 14), "quoted-printable"},
        {"latin.txt", "caf\xE9 cr\xE8me =\t \r\n.dot\r\n", "quoted-printable"},
        {"utf8.html", "<p>caf\xC3\xA9</p>\r\n", "quoted-printable"},
        {"blank-ends.txt", "trailing \r\ntab\t\r\nlast ", "quoted-printable"},
        {"dots.txt", ".\r\n..\r\n.x\r\n", "quoted-printable"},
    };
    TempDir dir;
    for (const Case& c : cases) dir.write(c.name, c.content);
    for (const bool map_8bit : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (map_8bit ? ", encoded text" : ", text as it is"));
            WriteOptions options;
            options.map_8bit = map_8bit;
            Message message{"ann@example.com", "", "joe@example.com", "Files", "See the file.", false,
                            {dir.file(c.name)}};
            Collected out;
            const Written w = write(message, options, out);
            ASSERT_EQ(w.result, 1);
            const std::string data = unstuffed(w.data);
            // The match keeps iterators into data, so data has to be a named string that outlives
            // it.
            std::smatch m;
            // The pattern demands the blank line right after Content-Length, so the end of the
            // match is the first byte of the body.
            ASSERT_TRUE(std::regex_search(data, m, std::regex("Content-Length: ([0-9]+)\r\n\r\n")));
            const std::size_t body_at = static_cast<std::size_t>(m.position(0) + m.length(0));
            // The line end before the closing dot belongs to the terminator, not to the body. With
            // 1000 bytes in all and the body starting at 300, the body length is 695.
            const std::size_t body_length = data.size() - 5 - body_at;  // without "\r\n.\r\n"
            EXPECT_EQ(std::stoull(m[1].str()), body_length);
            EXPECT_EQ(static_cast<std::size_t>(w.body_bytes), body_length);
            // The planned size covers the whole data, header and terminator included, unlike
            // Content-Length.
            EXPECT_EQ(w.planned, data.size());
            if (map_8bit) {
                // Content-Disposition directly after the encoding ties the match to the attached
                // file, not to the message text.
                EXPECT_NE(data.find(std::string("Content-Transfer-Encoding: ") + c.encoding +
                                    "\r\nContent-Disposition"), std::string::npos);
            }
        }
    }
}

TEST(MultipartLength, NothingGoesToTheTemporaryDirectoryWhileTheBodyIsSent) {
    TempDir dir;
    TempDir temp;
    testing_support::ScopedEnvironment env({{"TMPDIR", temp.path()}});
    // Confirms that the changed TMPDIR is in effect; otherwise the test would watch a directory
    // nobody uses.
    ASSERT_EQ(std::string(platform::temp_directory()), temp.path());
    dir.write("data.bin", random_bytes(2 * 1024 * 1024, 6));
    dir.write("notes.txt", "caf\xE9\r\n" + std::string(300000, 'n'));
    Message message{"ann@example.com", "", "joe@example.com", "Files", "text", false,
                    {dir.file("data.bin"), dir.file("notes.txt")}};
    Collected out;
    int sends = 0;
    std::vector<std::string> seen;
    // Lists the temporary directory during each send, because a file removed before the end would
    // escape a check made afterwards.
    out.on_send = [&] {
        ++sends;
        platform::DirectorySearch search((temp.path() + "/*").c_str());
        for (platform::DirectoryEntry entry; search.next(entry) == 1;)
            if (entry.name != "." && entry.name != "..") seen.push_back(entry.name);
    };
    const Written w = write(message, WriteOptions(), out);
    EXPECT_EQ(w.result, 1);
    EXPECT_GT(sends, 4) << "the body should go out in several sends";
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty vector.
    EXPECT_TRUE(seen.empty()) << seen.front();
}

TEST(MultipartLength, AFileThatCanBeReadOnlyOnceGoesWhole) {
    // A named pipe gives its bytes once: they are copied aside (to a file without a name)
    // before the length is known.
    TempDir dir;
    TempDir temp;
    testing_support::ScopedEnvironment env({{"TMPDIR", temp.path()}});
    const std::string fifo = dir.file("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string content = "from a pipe =\r\n" + std::string(200000, 'p');
    // Opening a named pipe for writing blocks until a reader opens it, so the content has to come
    // from a second thread while write reads.
    std::thread writer([&] { testing_support::write_file(fifo, content); });
    Message message{"ann@example.com", "", "joe@example.com", "Piped", "", false, {fifo}};
    Collected out;
    const Written w = write(message, WriteOptions(), out);
    // Joined before the first ASSERT after the send, since returning with a joinable thread would
    // terminate the program.
    writer.join();
    ASSERT_EQ(w.result, 1);
    const std::string data = unstuffed(w.data);
    EXPECT_EQ(w.planned, data.size());
    EXPECT_NE(data.find("\r\n\r\nfrom a pipe =3D\r\npppp"), std::string::npos);
    platform::DirectorySearch search((temp.path() + "/*").c_str());
    platform::DirectoryEntry entry;
    int left = 0;
    while (search.next(entry) == 1) left += entry.name != "." && entry.name != ".." ? 1 : 0;
    EXPECT_EQ(left, 0);
}

TEST(MultipartLength, AFileCutShortDuringTheSendDoesNotEndTheData) {
    TempDir dir;
    dir.write("data.bin", random_bytes(3 * 1024 * 1024, 7));
    Message message{"ann@example.com", "", "joe@example.com", "Files", "text", false,
                    {dir.file("data.bin")}};
    Collected out;
    bool cut = false;
    out.on_send = [&] {
        // Only the first send shortens the file, from 3145728 bytes to 9, after its length has
        // been announced.
        if (cut) return;
        cut = true;
        testing_support::write_file(dir.file("data.bin"), "short now");
    };
    const Written w = write(message, WriteOptions(), out);
    EXPECT_EQ(w.result, -1);
    EXPECT_TRUE(cut);
    // A base64 body contains no dots, so this sequence could only be the end-of-data mark, which
    // would make the server take the partial message as complete.
    EXPECT_EQ(w.data.find("\r\n.\r\n"), std::string::npos);
}

}  // namespace
