// Servers that never finish: a greeting that never comes, a reply or a message trickled a byte
// or a line at a time, a line that never ends. The reader and the sender, run in-process with
// small time limits, must stop each of them with a clear line and exit code 1, in about the
// time their limits give; a server that stays silent keeps its one-second waits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/verbose.h"
#include "mailbox_run_fixture.h"
#include "support/captured_output.h"
#include "support/scripted_server.h"
#include "web/mailbox_face.h"
#include "web/send_face.h"

namespace {

using namespace testing_support;
using namespace mailbox_testing;
using std::chrono::milliseconds;

// `text` sent `piece` bytes at a time, `gap` apart, `times` times over.
Script trickled(const std::string& text, std::size_t piece, milliseconds gap, int times = 1) {
    Script script;
    for (int round = 0; round < times; ++round) {
        for (std::size_t at = 0; at < text.size(); at += piece) {
            script.push_back(send(text.substr(at, piece)));
            script.push_back(pause(gap));
        }
    }
    return script;
}

Script then(Script first, const Script& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// The start of a POP3 session up to RETR 1 of a one-message mailbox (listed at 100 bytes).
Script up_to_retrieval() {
    Script script = session_start(1);
    script.push_back(answer("+OK 1 100\r\n"));
    script.push_back(answer("+OK message follows\r\n"));
    return script;
}

// The start of an SMTP session up to the data of one message.
Script up_to_data() {
    return {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 sender ok\r\n"),
            answer("250 recipient ok\r\n"), answer("354 go ahead\r\n"), read_data()};
}

const std::string kReplyCut = "Timed out: the server did not complete its reply within 300 ms\n";

struct Row {
    const char* what;
    bool sender;       // the sender face (else the reader)
    Script script;
    std::int32_t reply_waits;
    std::string expected;  // "${port}" stands for the server's port
    double at_least;   // seconds the run must take (its limit, or its waits)
    std::size_t text_bytes = 5;  // the sender's message text
    bool news = false;           // the sender posts to a news server
};

std::string with_port(std::string text, int port) {
    const std::string mark = "${port}";
    if (std::size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), std::to_string(port));
    return text;
}

TEST(HostileServers, EveryRunEndsInTimeWithAClearLine) {
    const std::string endless_line(4096, 'x');
    const std::vector<Row> rows = {
        {"reader: accepts and never speaks (the waits decide, no time-out)", false,
         {pause(milliseconds(1200))}, 1, "Could not connect to: 127.0.0.1, error= -1\n", 0.9},
        {"reader: greeting one byte every 100 ms", false,
         trickled("+OK POP3 server ready\r\n", 1, milliseconds(100)), 299,
         kReplyCut + "Could not connect to: 127.0.0.1, error= -10060\n", 0.28},
        {"reader: half a greeting, then silence", false, {send("+OK"), pause(milliseconds(600))},
         299, kReplyCut + "Could not connect to: 127.0.0.1, error= -10060\n", 0.28},
        {"reader: STAT reply one byte every 100 ms", false,
         then({send("+OK hi\r\n"), answer("+OK ann\r\n"), answer("+OK in\r\n"), read_line()},
              trickled("+OK 1 100\r\n", 1, milliseconds(100))),
         299, kReplyCut + "+OK in\n\n", 0.28},
        {"reader: a message line that never ends", false,
         then(up_to_retrieval(), trickled(endless_line, 4096, milliseconds(20), 150)), 299,
         "There are: 1 messages waiting\n"
         "Timed out: message 1 did not arrive whole within 400 ms\n", 0.38},
        {"reader: message lines one every 100 ms", false,
         then(up_to_retrieval(), trickled("line\r\n", 6, milliseconds(100), 30)), 299,
         "There are: 1 messages waiting\n"
         "Timed out: message 1 did not arrive whole within 400 ms\n", 0.38},
        {"sender: greeting one byte every 100 ms", true,
         trickled("220 mail server ready\r\n", 1, milliseconds(100)), 299,
         kReplyCut + "Could not connect to server: 127.0.0.1:${port}, error= -10060\n", 0.28},
        {"sender: a multi-line greeting that never ends", true,
         trickled("220-more to come\r\n", 18, milliseconds(50), 60), 299,
         kReplyCut + "Could not connect to server: 127.0.0.1:${port}, error= -10060\n", 0.28},
        {"sender: the reply after the data stops half way", true,
         then(up_to_data(), {send("25"), pause(milliseconds(600))}), 299,
         kReplyCut + "Could not send:  error= -10060\nStatus: 354 go ahead\n", 0.28},
        {"sender: a server that takes none of the data", true,
         {send("220 ready\r\n"), answer("250 hello\r\n"), answer("250 sender ok\r\n"),
          answer("250 recipient ok\r\n"), answer("354 go ahead\r\n"), pause(milliseconds(4000))},
         299,
         "Timed out: the server took no data for 300 ms\n"
         "Could not send:  error= -10060\nStatus: 354 go ahead\n",
         0.28, 24 << 20},
        {"news: greeting one byte every 100 ms", true,
         trickled("200 news server ready\r\n", 1, milliseconds(100)), 299,
         kReplyCut + "Could not connect to server: 127.0.0.1:${port}, error= -10060\n", 0.28, 5,
         true},
        {"news: a server that takes none of the article", true,
         {send("200 ready\r\n"), answer("340 send article\r\n"), pause(milliseconds(4000))}, 299,
         "Timed out: the server took no data for 300 ms\n"
         "Could not send:  error= -10060\nStatus: 340 send article\n",
         0.28, 24 << 20, true},
    };
    verbose = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedServer server(row.script);
        RunOptions settings;
        settings.host = "127.0.0.1";
        settings.limits.reply_ms = 300;
        settings.limits.message_ms = 400;
        settings.limits.send_ms = 300;
        int code = 0;
        const auto start = std::chrono::steady_clock::now();
        CapturedOutput captured;
        if (row.sender) {
            settings.smtp_service = server.port_text();
            settings.nntp_service = server.port_text();
            settings.news = row.news;
            settings.from = "ann@example.com";
            settings.to = "bob@example.com";
            settings.text = row.text_bytes == 5 ? "hello" : std::string(row.text_bytes, 'x');
            code = run_send_face(settings);
        } else {
            settings.pop3_service = server.port_text();
            settings.user = "ann";
            settings.password = "secret";
            code = run_mailbox_face(settings, RunPacing{nullptr, row.reply_waits});
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(code, 1);
        EXPECT_EQ(captured.text(), with_port(row.expected, server.port()));
        EXPECT_GE(took.count(), row.at_least);
        // Limits of 300 and 400 ms: a run that ends within seconds was cut by them, even on a
        // machine busy with other work (a sanitizer build preparing a 24 MB text is slow).
        EXPECT_LT(took.count(), 6.0);
    }
}

}  // namespace
