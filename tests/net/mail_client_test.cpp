// MailClient: reply reading (single, multi-line, refusals, long and short lines, closes),
// QUIT and close, the command buffer, the extra header line, the trace and the attachment list.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/mail_client.h"
#include "support/run_program.h"
#include "support/scripted_server.h"

using namespace testing_support;

namespace {

// What the greeting read by connect gives for a given server output.
struct GreetingCase {
    const char* name;
    std::string server;  // bytes sent by the server, which then closes
    // 1 for an accepted greeting, -1 for a refused one, 0 when the server closes before the last
    // line is complete.
    int result;          // of MailClient::connect
    std::string reply;   // left in `reply`
};

// The client takes at most 511 bytes at once: "250 " and 507 letters. The other 89 bytes, 87
// letters and the line end, stay for the next read.
const std::string kLongLine = "250 " + std::string(594, 'a') + "\r\n";  // 600 bytes

// The first character decides the result, and a dash as the fourth character means that more lines
// follow. "25-" is therefore a last line, since its dash is the third character, while "250-first"
// is a continuation that the next line replaces in `reply`. The byte E9 is -23 as a signed char,
// less than any digit, so it is not taken for a refusal. A close leaves in `reply` what was read
// last, a whole line or a part of one.
std::vector<GreetingCase> greeting_cases() {
    return {
        {"single line", "220 ready\r\n", 1, "220 ready\r\n"},
        {"refusal 4xx", "421 busy\r\n", -1, "421 busy\r\n"},
        {"refusal 5xx", "554 go away\r\n", -1, "554 go away\r\n"},
        {"multi-line", "250-first\r\n250-second\r\n250 last\r\n", 1, "250 last\r\n"},
        {"continuation then refusal", "250-first\r\n550 refused\r\n", -1, "550 refused\r\n"},
        {"letter first", "OK fine\r\n", -1, "OK fine\r\n"},
        {"short line is a last line", "2\r\n", 1, "2\r\n"},
        {"three characters", "25-\r\n", 1, "25-\r\n"},
        {"high byte counts as signed", "\xE9 x\r\n", 1, "\xE9 x\r\n"},
        {"closed before a greeting", "", 0, ""},
        {"closed inside a multi-line reply", "250-first\r\n", 0, "250-first\r\n"},
        {"closed in the middle of a line", "220 rea", 0, "220 rea"},
        {"over-long line taken as 511 bytes", kLongLine, 1, kLongLine.substr(0, 511)},
    };
}

}  // namespace

TEST(MailClientReadReply, GreetingTable) {
    for (const GreetingCase& c : greeting_cases()) {
        SCOPED_TRACE(c.name);
        // The connection stays open for 50 ms after the last byte; the close that follows is what
        // ends the cases with result 0.
        ScriptedServer server({send(c.server), pause(std::chrono::milliseconds(50))});
        MailClient client(1, 1);
        EXPECT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), c.result);
        EXPECT_EQ(std::string(client.reply), c.reply);
        EXPECT_TRUE(server.wait()) << server.failure();
    }
}

TEST(MailClientReadReply, RestOfAnOverLongLineIsTheNextReply) {
    ScriptedServer server({send(kLongLine), pause(std::chrono::milliseconds(50))});
    MailClient client(1, 1);
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    EXPECT_EQ(client.read_reply(), -1);  // the rest begins with 'a'
    EXPECT_EQ(std::string(client.reply), kLongLine.substr(511));
    EXPECT_TRUE(server.wait()) << server.failure();
}

TEST(MailClientReadReply, NotConnectedIsRefusedAtOnce) {
    MailClient client(1, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.read_reply(), -1);
    EXPECT_EQ(client.quit(), -1);
    // Neither call may sit out a wait for a reply that cannot come.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(MailClientConnect, RefusedConnectionIsANegatedSocketError) {
    MailClient client(1, 1);
    // 10061 is the Winsock code for a refused connection. Negated, it stays apart from the -1 of a
    // greeting that was read and refused.
    EXPECT_EQ(client.connect("127.0.0.1", std::to_string(unused_port()).c_str()), -10061);
}

TEST(MailClientClose, SaysQuitEmptiesTheListAndClosesTheSocket) {
    TempDir dir;
    // The file has to exist, because add_attachment leaves out names it does not find.
    dir.write("one.txt", "1");
    ScriptedServer server({send("220 ready\r\n"), answer("221 bye\r\n")});
    MailClient client(1, 1);
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    client.add_attachment(dir.file("one.txt").c_str());
    ASSERT_EQ(client.attachments.count, 1);

    // The answer to QUIT is read before the socket is given up, so `reply` holds the server's
    // farewell afterwards.
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(std::string(client.reply), "221 bye\r\n");
    EXPECT_EQ(client.attachments.count, 0);
    EXPECT_EQ(client.handle, -1);
    EXPECT_EQ(client.connected, 0);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "QUIT\r\n");
}

TEST(MailClientClose, QuitIsSentEvenWhenTheServerHasGone) {
    ScriptedServer server({send("220 ready\r\n"), close_connection()});
    MailClient client(1, 1);
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    // The server must be gone before close() is called; otherwise QUIT could still meet an open
    // connection.
    ASSERT_TRUE(server.wait()) << server.failure();
    // Switched on only now, so that the greeting stays out of the captured text.
    client.trace = 1;
    testing::internal::CaptureStdout();
    // The missing answer does not change the result: close() still gives 1 and releases the
    // socket.
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "QUIT\n");
    EXPECT_EQ(client.handle, -1);
}

TEST(MailClientTrace, CommandsAndRepliesAreEchoedLineByLine) {
    // The header line gets no reply, so its step is a plain read_line() between the answers to
    // NOOP and QUIT.
    ScriptedServer server({send("220-hello\r\n220 ready\r\n"), answer("250 ok\r\n"), read_line(),
                           answer("221 bye\r\n")});
    MailClient client(1, 1);
    // Set before connect, because connect already reads and echoes the two greeting lines.
    client.trace = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    client.send_command("NOOP\r\n");
    EXPECT_EQ(client.read_reply(), 1);
    // "X-Mailer: ZENMAR" has 16 characters and its line end two.
    EXPECT_EQ(client.write_extra_headers(), 18);  // never echoed
    EXPECT_EQ(client.close(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "220-hello\n220 ready\nNOOP\n250 ok\nQUIT\n221 bye\n");
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "NOOP\r\nX-Mailer: ZENMAR\r\nQUIT\r\n");
}

TEST(MailClientCommand, LongerLinesGrowTheBufferAndKeepTheTransferSize) {
    const std::string address(2000, 'm');
    // Two lines are read although three are formatted below, since format_command sends nothing.
    ScriptedServer server({send("220 ready\r\n"), read_line(), read_line()});
    MailClient client(1, 1);
    ASSERT_EQ(client.connect("127.0.0.1", server.port_text().c_str()), 1);
    client.set_buffer_size(64);
    EXPECT_EQ(client.buffer_size, 64);
    EXPECT_EQ(client.command[0], '\0');

    // The fixed text adds 13 bytes: 10 for "RCPT TO: <" and 3 for ">" and the line end, so 2013 in
    // all.
    const int expected = static_cast<int>(address.size()) + 13;
    EXPECT_EQ(client.send_command("RCPT TO: <%s>\r\n", address.c_str()), expected);
    // The command line needed far more than 64 bytes, yet buffer_size still gives the size that
    // was set, not the room the command buffer has grown to.
    EXPECT_EQ(client.buffer_size, 64);
    EXPECT_EQ(client.format_command("%s", "short\r\n"), 7);
    EXPECT_EQ(client.send_command("%s", "short\r\n"), 7);
    EXPECT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), "RCPT TO: <" + address + ">\r\nshort\r\n");
}

TEST(MailClientAttachments, OnlyExistingFilesAreListedInOrder) {
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.bin", "b");
    MailClient client(1, 1);
    client.add_attachment(dir.file("a.txt").c_str());
    client.add_attachment(dir.file("missing.txt").c_str());
    client.add_attachment(dir.file("b.bin").c_str());
    // A null name is ignored in the same way as a missing file.
    client.add_attachment(nullptr);

    std::vector<std::string> names;
    StringQueueCursor cursor(client.attachments);
    char* name = nullptr;
    // first() and next() return 0 when there is no further name, so an empty list would skip the
    // loop body.
    for (int more = cursor.first(name); more; more = cursor.next(name)) names.emplace_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{dir.file("a.txt"), dir.file("b.bin")}));

    client.clear_attachments();
    EXPECT_EQ(client.attachments.count, 0);
    // Clearing a list that is already empty must change nothing.
    client.clear_attachments();
    EXPECT_EQ(client.attachments.count, 0);
}
