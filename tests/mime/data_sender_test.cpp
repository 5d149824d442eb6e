// DataSender: dot-stuffing wherever the text is cut, and few, large sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/data_sender.h"
#include "net/byte_stream.h"

namespace {

// A stream that records each send instead of sending; optionally fails from a given send on.
class RecordingSocket : public net::ByteStream {
public:
    int send_all(std::string_view bytes) override {
        // The count of recorded sends decides: with fail_from 1 the first send succeeds and later
        // ones return -10054 unrecorded. A negative value turns failures off.
        if (fail_from >= 0 && static_cast<int>(sends.size()) >= fail_from) return -10054;
        sends.emplace_back(bytes);
        return static_cast<int>(bytes.size());
    }
    int receive_some(char*, std::size_t) override { return 0; }
    int wait_readable(int) override { return 0; }
    void close() override {}
    // Joining the sends gives the bytes on the wire however the sender divided them.
    std::string joined() const {
        std::string all;
        for (const std::string& s : sends) all += s;
        return all;
    }
    std::vector<std::string> sends;
    int fail_from = -1;
};

TEST(DataSender, StuffsLineStartsWhereverTheTextIsCut) {
    // Four lines start with a dot: ".a", "..b", "." and ".e.". The dot in "c.d" is inside a line
    // and stays single.
    const std::string text = ".a\r\n..b\nc.d\n.\r\n\n.e.\n";
    const std::string expected = "HEAD\r\n..a\r\n...b\nc.d\n..\r\n\n..e.\n\r\n.\r\n";
    for (std::size_t capacity : {1u, 2u, 3u, 7u, 4096u}) {
        // The cuts at 0 and at the full length pass an empty piece, which must not disturb the
        // remembered line start. A cut between a line end and a dot needs that state carried into
        // the second call.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            RecordingSocket socket;
            DataSender out(socket, capacity);
            out.put_plain("HEAD\r\n");
            std::size_t dots = out.put_text(text.data(), cut);
            dots += out.put_text(text.data() + cut, text.size() - cut);
            out.put_plain("\r\n.\r\n");
            EXPECT_EQ(out.flush(), 1);
            EXPECT_EQ(socket.joined(), expected) << "capacity " << capacity << " cut " << cut;
            // put_text returns the number of dots it added, so the two pieces together give four
            // for every cut.
            EXPECT_EQ(dots, 4u);
            for (const std::string& s : socket.sends) EXPECT_LE(s.size(), capacity);
        }
    }
}

// The first plain text ends a line, so ".text" gets a second dot; "no line end" leaves the line
// open, so ".mid-line" does not.
TEST(DataSender, PlainBytesAreNotStuffedButSetTheLineStart) {
    RecordingSocket socket;
    DataSender out(socket, 64);
    out.put_plain(".plain\r\n");
    out.put_text(".text");
    out.put_plain("no line end");
    out.put_text(".mid-line");
    out.flush();
    EXPECT_EQ(socket.joined(), ".plain\r\n..textno line end.mid-line");
}

TEST(DataSender, CollectsManyLinesIntoOneSendAndStopsAfterAFailure) {
    RecordingSocket socket;
    DataSender out(socket, 1 << 16);
    // The lines make 14000 bytes, below the capacity of 65536, so nothing needs to go out before
    // flush.
    for (int i = 0; i < 1000; ++i) out.put_text("a short line\r\n");
    EXPECT_EQ(out.flush(), 1);
    EXPECT_EQ(socket.sends.size(), 1u);

    RecordingSocket failing;
    failing.fail_from = 1;
    DataSender broken(failing, 16);
    // Forty bytes do not fit one send of at most 16, so the second send meets the failure. Its
    // code is kept: flush and error both return it.
    broken.put_plain(std::string(40, 'x'));
    EXPECT_EQ(broken.flush(), -10054);
    EXPECT_EQ(broken.error(), -10054);
    EXPECT_EQ(failing.sends.size(), 1u);
}

}  // namespace
