// send_report: copies, report lines, the verbose lines and the failure lines.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "send/send_report.h"
#include "mime/mime_test_support.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "send/mail_sender.h"
#include "send/send_output.h"

namespace {

using namespace testing_support;

// One accepted message: MAIL FROM, `recipients` RCPT TO, DATA, the data, the final reply.
void add_accepted_copy(Script& script, int recipients, const std::string& final_reply = "250 queued\r\n") {
    // The replies stand in the order of an SMTP transaction, one per client step. With two
    // recipients the client reads 250, 250, 250 and 354, and final_reply only after its data.
    // Passing a 5xx text there makes a copy fail after everything before it was accepted.
    script.push_back(answer("250 sender ok\r\n"));
    for (int i = 0; i < recipients; ++i) script.push_back(answer("250 recipient ok\r\n"));
    script.push_back(answer("354 go ahead\r\n"));
    script.push_back(read_data());
    script.push_back(send(final_reply));
}

// An SMTP server speaks first, so the 220 goes out unasked and the 250 answers the client's first
// command. A script needs this once per connection, however many copies follow.
Script greeting() { return {send("220 ready\r\n"), answer("250 hello\r\n")}; }

// The report output with every date text replaced by "<date>".
std::string mask_dates(const std::string& out) {
    // The day must have two digits: "Mon Jan 05 10:20:30 2024" is masked, while a day padded with
    // a space stays in the text and makes the comparison fail. The match takes in the line end, so
    // the replacement puts it back.
    static const std::regex date(
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
    return std::regex_replace(out, date, "<date>\n");
}

// Sets the global verbose for one test and puts the old value back when the scope ends, also after
// an early return, so the tests do not depend on their order.
class VerboseSwitch {
public:
    explicit VerboseSwitch(int value) : old_(verbose) { verbose = value; }
    ~VerboseSwitch() { verbose = old_; }

private:
    int old_;
};

struct Report {
    int result = 0;
    std::string out;
    std::string received;
    bool server_ok = false;
};

// Connects to a scripted server, runs send_report once and gathers what both sides saw. Only the
// send_report call is captured, so text printed while connecting cannot get into Report::out.
Report run_report(const Script& script, std::string_view cc, std::int32_t cnt,
                  std::string_view text = "Hi.") {
    ScriptedServer server(script);
    MailSender client(MailSender::Protocol::smtp);
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text()), 1);
    Report report;
    {
        mime_test::CoutCapture capture;
        report.result = send_report(
            client, OutgoingMessage{"joe@example.com", "ann@example.com", cc, "Greetings", text, false},
            cnt, console_output());
        report.out = capture.text();
    }
    // The connection goes before the wait: a script that ends with read_to_close() finishes only
    // once the client's side is closed, and waiting first would hang.
    client.drop_connection();
    report.server_ok = server.wait();
    EXPECT_TRUE(report.server_ok) << server.failure();
    report.received = server.received();
    return report;
}

TEST(SendReport, OneReportLinePerCopy) {
    VerboseSwitch quiet(0);
    Script script = greeting();
    // The three copies share one connection, and each is a full transaction from MAIL FROM to the
    // final reply.
    for (int copy = 0; copy < 3; ++copy) add_accepted_copy(script, 1);
    Report r = run_report(script, "", 3);
    EXPECT_EQ(r.result, 0);
    // "Hi." goes out quoted-printable as "Hi=2E": 5 body bytes per copy.
    EXPECT_EQ(mask_dates(r.out),
              "Sent 5 bytes to 'ann@example.com' <date>\n"
              "Sent 5 bytes to 'ann@example.com' <date>\n"
              "Sent 5 bytes to 'ann@example.com' <date>\n");
}

TEST(SendReport, VerboseAddsTheFourMessageLines) {
    VerboseSwitch loud(1);
    Script script = greeting();
    add_accepted_copy(script, 2);
    Report r = run_report(script, "cy@example.com", 1, "");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(mask_dates(r.out),
              "To: ann@example.com\n"
              "Cc: cy@example.com\n"
              "From: joe@example.com\n"
              "Subject: Greetings\n"
              "Sent 0 bytes to 'ann@example.com' <date>\n");
    // The Cc address has to show up twice: in the envelope, where it gets the copy delivered, and
    // in the header, where the recipients see it.
    EXPECT_NE(r.received.find("RCPT TO: <cy@example.com>\r\n"), std::string::npos);
    EXPECT_NE(r.received.find("\r\nCc: cy@example.com\r\n"), std::string::npos);
}

TEST(SendReport, AFailedCopyEndsTheSendingWithTheServerReply) {
    VerboseSwitch quiet(0);
    Script script = greeting();
    add_accepted_copy(script, 1);
    // The second copy is refused after its data. The script then expects nothing but the close, so
    // a client that went on to the third of the 3 copies would break it.
    add_accepted_copy(script, 1, "554 no spam here\r\n");
    script.push_back(read_to_close());
    Report r = run_report(script, "", 3);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(mask_dates(r.out),
              "Sent 5 bytes to 'ann@example.com' <date>\n"
              "Could not send:  error= -1\n"
              "Status: 554 no spam here\n");

    // Here the refusal comes at RCPT TO, before any data. No copy succeeded, so the output holds
    // no date and is compared unmasked.
    Script refused = greeting();
    refused.push_back(answer("250 sender ok\r\n"));
    refused.push_back(answer("550 no such user\r\n"));
    refused.push_back(read_to_close());
    r = run_report(refused, "", 1);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "Could not send:  error= -1\nStatus: 550 no such user\n");
    EXPECT_EQ(r.received.find("DATA"), std::string::npos);
}

TEST(SendReport, NoCopiesSendNothing) {
    Script script = greeting();
    script.push_back(read_to_close());
    // Zero and a negative count behave alike: the client connects, but no MAIL command is sent,
    // nothing is printed and the result is 0.
    for (std::int32_t cnt : {0, -2}) {
        Report r = run_report(script, "", cnt);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.received.find("MAIL"), std::string::npos) << r.received;
    }
}

}  // namespace
