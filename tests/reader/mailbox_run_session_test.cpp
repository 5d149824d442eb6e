// The mailbox run started in-process with settings only the web face can give (-reply, the
// compose page), with its own pause between repetitions (-every), with a reply that never
// comes, and with a relay server of its own next to the POP3 server.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/verbose.h"
#include "net/tcp_connection.h"
#include "web/mailbox_face.h"
#include "mailbox_run_fixture.h"
#include "support/run_program.h"
#include "support/scripted_server.h"
#include "platform/paths.h"
#include "reader/data_directory.h"
#include "support/captured_output.h"
#include "support/scoped_environment.h"

namespace {

using namespace testing_support;
using namespace mailbox_testing;

using testing_support::percent_all;

// The clients and settings of one run against the POP3 server on `port` (user ann, password
// secret), as the entry point would make them.
struct InProcessRun {
    explicit InProcessRun(int port) {
        settings.host = "127.0.0.1";
        settings.pop3_service = std::to_string(port);
        settings.user = "ann";
        settings.password = "secret";
        settings.session_token = "t0k3n";
        verbose = 0;
    }
    int run(RepetitionPause pause = nullptr) {
        CapturedOutput captured;
        int code = run_mailbox_face(settings, RunPacing{pause, reply_waits});
        out = captured.text();
        return code;
    }
    // What the run wrote after the page head.
    std::string page_body() const {
        const std::size_t at = out.find(kFontLine);
        return at == std::string::npos ? "NO PAGE HEAD: " + out
                                       : out.substr(at + std::strlen(kFontLine));
    }

    std::int32_t reply_waits = 299;
    RunOptions settings;
    std::string out;
};

// Points the data directory, and the home directory that holds the command line's extraction
// tree, at a temporary directory for one test.
struct DataDirectoryHere {
    TempDir dir;
    ScopedEnvironment home{{{"HOME", dir.path()}, {"XDG_RUNTIME_DIR", std::nullopt}}};
    DataDirectoryHere() { set_data_directory(dir.path()); }
    ~DataDirectoryHere() { set_data_directory(platform::default_data_directory()); }
};

// The session's token: the only hidden field; the login is in no page.
const std::string kHiddenFields = "<input type=hidden name=zenmar_token value=\"t0k3n\">";

const std::string kReplyFormTail =
    "<p><input type=file name=filename><br><input type=submit value=\"Send\">\n"
    "<input type=checkbox name=zenmar_verbose> Trace?\n"
    "<input type=checkbox name=zenmar_html> HTML?\n"
    "</form></td><td>\n";

// The reply page of a message: no header lines and no text; the text and the first unnamed
// part are quoted in the reply form; attachments are still extracted and listed.
TEST(MailboxRunSession, ReplyPageQuotesTheMessage) {
    DataDirectoryHere data;
    Script script = session_start(1);
    add_retrieval(script, 1, with_attachment("report.doc"));
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    InProcessRun run(server.port());
    run.settings.html = true;
    run.settings.reply = true;
    run.settings.extract = true;
    run.settings.first_message = run.settings.last_message = 1;
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(run.page_body(),
              "<table border=0 width=100%><tr valign=top><td></td><td>\n"
              "<br></td></tr><tr valign=top><td colspan=2>"
              "<br><b><font color=teal>Attachment: </font></b><a href=\"/cgi-bin/"
              "zenmar.exe?-cgi:-host:" + percent_all("127.0.0.1") + "&-get:" +
                  percent_all("report.doc") + "\">report.doc</a> (application/msword)\n"
                  "\n"
                  "<br clear=all><br><table><tr><td>"
                  "<form method=post enctype=\"multipart/form-data\" action='/cgi-bin/"
                  "zenmar.exe?-cgi:-host:" + percent_all("127.0.0.1") + "&-from:" +
                  percent_all("Ann <ann@example.com>") + "&-reply&-post&-upload&-rm'>" +
                  kHiddenFields +
                  "<table border=0>"
                  "<tr><td><b>Subject:</b></td><td><input type=text size=50 "
                  "name=zenmar_subject value=\"RE: Report\"></td></tr>"
                  "<tr><td><b>To:</b></td><td><input type=text size=50 "
                  "name=zenmar_to value=\"Bob &lt;bob@example.com&gt;\"></td></tr>"
                  "<tr><td><b>Cc:</b></td><td><input type=text size=50 "
                  "name=zenmar_cc value=\"\"></td></tr></table>"
                  "<textarea nowrap name=zenmar_data cols=72 rows=10>"
                  "Bob &lt;bob@example.com&gt; wrote: \n"
                  "&gt; See &lt;the&gt; report.\n</textarea>" +
                  kReplyFormTail + "</td></tr></table></p><br><br>\n</td></tr>\n</table>" +
                  kFooter);
    // The command line's tree: below the home directory, or the data directory where the
    // system names no home for it.
#ifdef _WIN32
    const std::string tree = data.dir.path() + "\\zenmar.tmp\\~ann";
#else
    const std::string tree = data.dir.path() + "/.zenmar.tmp/~ann";
#endif
    EXPECT_EQ(read_file(tree + "/report.doc"), "Report body\n");
}

// Message 0 with -reply (the "New message..." button): no retrieval, the compose form.
TEST(MailboxRunSession, ComposePageOfMessageZero) {
    Script script = session_start(3);
    script.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(script);
    InProcessRun run(server.port());
    run.settings.html = true;
    run.settings.reply = true;
    run.settings.first_message = run.settings.last_message = 0;
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(server.received(), login_commands() + "QUIT\r\n");
    EXPECT_EQ(run.page_body(),
              "<table border=0 width=100%><tr valign=top><td></td><td>\n"
              "<br></td></tr><tr valign=top><td colspan=2>\n"
              "<br clear=all><br><table><tr><td>"
              "<form method=post enctype=\"multipart/form-data\" action='/cgi-bin/"
              "zenmar.exe?-cgi:-host:" + percent_all("127.0.0.1") + "&-from:" +
                  percent_all("ann@127.0.0.1") + "&-reply&-post&-upload&-rm'>" + kHiddenFields +
                  "<table border=0>"
                  "<tr><td><b>Subject:</b></td><td><input type=text size=50 "
                  "name=zenmar_subject value=\"\"></td></tr>"
                  "<tr><td><b>To:</b></td><td><input type=text size=50 "
                  "name=zenmar_to value=\"\"></td></tr>"
                  "<tr><td><b>Cc:</b></td><td><input type=text size=50 "
                  "name=zenmar_cc value=\"\"></td></tr></table>"
                  "<textarea nowrap name=zenmar_data cols=72 rows=10>\n\n</textarea>" +
                  kReplyFormTail + "</td></tr></table></p><br><br>\n</td></tr>\n</table>" +
                  kFooter);
}

std::vector<std::int64_t> pauses;
void record_pause(std::int64_t milliseconds) { pauses.push_back(milliseconds); }

// -every: a new session after each pause, the row numbers going on; the run ends only at a
// failure (here the third greeting is negative).
TEST(MailboxRunSession, RepetitionsContinueTheRowNumbers) {
    Script first = session_start(1);
    add_retrieval(first, 1, kHello);
    first.push_back(answer("+OK bye\r\n"));
    Script second = session_start(1);
    add_retrieval(second, 1, kNews);
    second.push_back(answer("+OK bye\r\n"));
    ScriptedServer server(std::vector<Script>{first, second, {send("-ERR closing\r\n")}});
    InProcessRun run(server.port());
    run.settings.every_minutes = 2;
    run.settings.brief = true;
    pauses.clear();
    EXPECT_EQ(run.run(&record_pause), 1);
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{120000, 120000}));
    EXPECT_EQ(run.out,
              "There are: 1 messages waiting\n"
              "1. Subject: Hello\nDate: Fri, 16 Jan 1998 10:20:30 +0100\n"
              "From: Bob <bob@example.com>\nTo: Ann <ann@example.com>\n\n"
              "There are: 1 messages waiting\n"
              "2. Subject: Re: News\nDate: Sat, 17 Jan 1998 08:00:00 +0100\n"
              "From: Carol <carol@example.com>\nTo: joe@example.com (Joe)\n\n"
              "Could not connect to: 127.0.0.1, error= 0\n");
}

TEST(MailboxRunSession, FailuresOfTheLoginData) {
    {
        SCOPED_TRACE("no user name (web authentication gave none)");
        InProcessRun run(unused_port());
        run.settings.user = "";
        EXPECT_EQ(run.run(), 1);
        EXPECT_EQ(run.out, "Missing userid\n");
    }
    {
        SCOPED_TRACE("STAT unanswered: the last reply line is shown");
        ScriptedServer server({send("+OK hi\r\n"), answer("+OK ann\r\n"),
                               answer("+OK logged in\r\n"), read_line(),
                               pause(std::chrono::milliseconds(1500))});
        InProcessRun run(server.port());
        run.reply_waits = 1;
        EXPECT_EQ(run.run(), 1);
        server.wait();
        EXPECT_EQ(run.out, "+OK logged in\n\n");
        EXPECT_EQ(server.received(), login_commands());
    }
    {
        SCOPED_TRACE("in HTML an invalid reply is page text");
        ScriptedServer server({send("250 <ok>\r\n")});
        InProcessRun run(server.port());
        run.settings.html = true;
        EXPECT_EQ(run.run(), 1);
        server.wait();
        EXPECT_EQ(run.page_body(), "Invalid reply from server: 250 &lt;ok&gt;\n"
                                   "Could not connect to: 127.0.0.1, error= -1\n");
    }
    {
        SCOPED_TRACE("in HTML the reply line is page text");
        ScriptedServer server({send("+OK hi\r\n"), answer("-ERR <b>no</b> & no\r\n")});
        InProcessRun run(server.port());
        run.settings.html = true;
        EXPECT_EQ(run.run(), 1);
        server.wait();
        EXPECT_EQ(run.page_body(), "-ERR &lt;b&gt;no&lt;/b&gt; &amp; no\n\n");
    }
}

// The header block and first body line of a message, as TOP n 1 gives it.
std::string top_of(const std::string& message) {
    std::size_t body = message.find("\n\n");
    std::size_t first_line_end = message.find('\n', body + 2);
    return message.substr(0, first_line_end + 1);
}

// A relay server's side of one forwarded message.
Script relay_session(const std::string& rcpt_reply = "250 ok\r\n") {
    if (rcpt_reply.rfind("250", 0) != 0)
        return {send("220 relay\r\n"), answer("250 hello\r\n"), answer("250 sender ok\r\n"),
                answer(rcpt_reply)};
    return {send("220 relay\r\n"), answer("250 hello\r\n"),  answer("250 sender ok\r\n"),
            answer(rcpt_reply),    answer("354 go on\r\n"),  read_data(),
            send("250 queued\r\n"), answer("221 bye\r\n")};
}

// What the relay receives for one message with the given envelope and data.
std::string relayed(const std::string& from, const std::string& to, const std::string& data) {
    return "HELO " + net::TcpConnection::local_host_name() + "\r\nMAIL FROM: <" + from +
           ">\r\nRCPT TO: <" + to + ">\r\nDATA\r\n" + data + "QUIT\r\n";
}

// The settings that -relay: gives.
void relay_to(InProcessRun& run, int port, const char* recipients = "") {
    run.settings.relay = "127.0.0.1";
    run.settings.smtp_service = std::to_string(port);
    run.settings.raw = run.settings.brief = run.settings.headers_from_text = true;
    run.settings.relay_to = recipients;
}

TEST(MailboxRunSession, RelayForwardsEachMessageOverItsOwnConnection) {
    Script pop = session_start(2);
    add_retrieval(pop, 1, top_of(kHello));
    add_retrieval(pop, 2, top_of(kNews));
    pop.push_back(answer("+OK bye\r\n"));
    ScriptedServer pop_server(pop);
    ScriptedServer relay(std::vector<Script>{relay_session(), relay_session()});
    InProcessRun run(pop_server.port());
    relay_to(run, relay.port());
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(pop_server.wait()) << pop_server.failure();
    ASSERT_TRUE(relay.wait()) << relay.failure();
    EXPECT_EQ(pop_server.received(), login_commands() + retrieval_commands(1, true) +
                                         retrieval_commands(2, true) + "QUIT\r\n");
    EXPECT_EQ(relay.connections(), 2u);
    EXPECT_EQ(relay.received(0),
              relayed("bob@example.com", "ann@example.com", crlf(top_of(kHello)) + ".\r\n"));
    // Leading dots arrive as the POP3 server sent them, stuffed for the relay as well.
    // The envelope recipient is the address without its comment.
    EXPECT_EQ(relay.received(1),
              relayed("list@example.com", "joe@example.com",
                      "From: list@example.com\r\nReply-To: Carol <carol@example.com>\r\n"
                      "To: joe@example.com (Joe)\r\nSubject: Re: News\r\n"
                      "Date: Sat, 17 Jan 1998 08:00:00 +0100\r\n\r\n"
                      "...dots <b>and</b> & more\r\n.\r\n"));
    const std::regex expected(
        "There are: 2 messages waiting\n"
        "1\\. Subject: Hello\n[^]*?\n"
        "Sent \\d+ bytes to 'Ann <ann@example\\.com>' [A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d "
        "\\d\\d:\\d\\d:\\d\\d \\d{4}\n\n"
        "2\\. Subject: Re: News\n[^]*?\n"
        "Sent \\d+ bytes to 'joe@example\\.com \\(Joe\\)' [^\n]{24}\n\n");
    EXPECT_TRUE(std::regex_match(run.out, expected)) << run.out;
}

TEST(MailboxRunSession, RelayToTheGivenRecipients) {
    Script pop = session_start(1);
    add_retrieval(pop, 1, top_of(kHello));
    pop.push_back(answer("+OK bye\r\n"));
    ScriptedServer pop_server(pop);
    ScriptedServer relay(relay_session());
    InProcessRun run(pop_server.port());
    relay_to(run, relay.port(), "joe@example.com");
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(pop_server.wait()) << pop_server.failure();
    ASSERT_TRUE(relay.wait()) << relay.failure();
    EXPECT_EQ(relay.received(),
              relayed("bob@example.com", "joe@example.com", crlf(top_of(kHello)) + ".\r\n"));
}

// -login: logs in to the relay (with -plainauth on this server without TLS), with the run's
// password; the mailbox login stays as it was.
TEST(MailboxRunSession, RelayLogsInWithTheLoginOptions) {
    Script pop = session_start(1);
    add_retrieval(pop, 1, top_of(kHello));
    pop.push_back(answer("+OK bye\r\n"));
    ScriptedServer pop_server(pop);
    ScriptedServer relay({send("220 relay\r\n"), answer("250-relay\r\n250 AUTH LOGIN PLAIN\r\n"),
                          answer("235 ok\r\n"), answer("250 sender ok\r\n"), answer("250 ok\r\n"),
                          answer("354 go on\r\n"), read_data(), send("250 queued\r\n"),
                          answer("221 bye\r\n")});
    InProcessRun run(pop_server.port());
    relay_to(run, relay.port(), "joe@example.com");
    run.settings.login = "relay";
    run.settings.plain_auth = true;
    EXPECT_EQ(run.run(), 0) << run.out;
    ASSERT_TRUE(pop_server.wait()) << pop_server.failure();
    ASSERT_TRUE(relay.wait()) << relay.failure();
    EXPECT_EQ(pop_server.received(), login_commands() + retrieval_commands(1, true) + "QUIT\r\n");
    const std::string relayed_data = relayed("bob@example.com", "joe@example.com",
                                             crlf(top_of(kHello)) + ".\r\n");
    EXPECT_EQ(relay.received(), "EHLO " + net::TcpConnection::local_host_name() +
                                    "\r\nAUTH PLAIN AHJlbGF5AHNlY3JldA==\r\n" +
                                    relayed_data.substr(relayed_data.find("MAIL FROM")));
}

// A "File Item:" line in a message from the mailbox names no file to the relay: whoever sent the
// mail cannot have a local file attached and sent on.
TEST(MailboxRunSession, RelayAttachesNoFileThatAMessageNames) {
    TempDir dir;
    dir.write("secret.txt", "local only\n");
    const std::string message = "From: Bob <bob@example.com>\nTo: Ann <ann@example.com>\n"
                                "File Item: " + dir.file("secret.txt") + "\nSubject: Hi\n\n"
                                "File Item: " + dir.file("secret.txt") + "\n";
    Script pop = session_start(1);
    add_retrieval(pop, 1, message);
    pop.push_back(answer("+OK bye\r\n"));
    ScriptedServer pop_server(pop);
    ScriptedServer relay(relay_session());
    InProcessRun run(pop_server.port());
    relay_to(run, relay.port());
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(pop_server.wait()) << pop_server.failure();
    ASSERT_TRUE(relay.wait()) << relay.failure();
    EXPECT_EQ(relay.received(),
              relayed("bob@example.com", "ann@example.com", crlf(message) + ".\r\n"));
    EXPECT_EQ(run.out.find("attachments"), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("secret.txt"), "local only\n");
}

// A relay that cannot be reached or refuses the message ends the run: no QUIT, so nothing of
// the mailbox is deleted.
TEST(MailboxRunSession, RelayFailuresEndTheRun) {
    {
        SCOPED_TRACE("refused recipient");
        Script pop = session_start(2);
        add_retrieval(pop, 1, top_of(kHello));
        ScriptedServer pop_server(pop);
        ScriptedServer relay(relay_session("550 no such user\r\n"));
        InProcessRun run(pop_server.port());
        relay_to(run, relay.port());
        EXPECT_EQ(run.run(), 1);
        pop_server.wait();
        relay.wait();
        EXPECT_EQ(pop_server.received(), login_commands() + retrieval_commands(1, true));
        const std::string tail = "Could not send:  error= -1\nStatus: 550 no such user\n";
        ASSERT_GE(run.out.size(), tail.size());
        EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    }
    {
        SCOPED_TRACE("relay not listening");
        Script pop = session_start(2);
        add_retrieval(pop, 1, top_of(kHello));
        ScriptedServer pop_server(pop);
        InProcessRun run(pop_server.port());
        const int port = unused_port();
        relay_to(run, port);
        EXPECT_EQ(run.run(), 1);
        pop_server.wait();
        EXPECT_EQ(pop_server.received(), login_commands() + retrieval_commands(1, true));
        EXPECT_EQ(run.out, "There are: 2 messages waiting\n"
                           "1. Subject: Hello\nDate: Fri, 16 Jan 1998 10:20:30 +0100\n"
                           "From: Bob <bob@example.com>\nTo: Ann <ann@example.com>\n"
                           "Could not connect to relay: 127.0.0.1:" +
                               std::to_string(port) + ", error= -10061\n");
    }
}

}  // namespace
