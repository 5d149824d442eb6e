// send_batch: import files and header scans, the per-item checks and line numbers, the
// override list and the attachments of each item.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "send/send_batch.h"
#include "mime/mime_test_support.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "send/mail_sender.h"
#include "send/send_output.h"

namespace {

using namespace testing_support;

// MAIL FROM, `recipients` RCPT TO, DATA, the data, the final reply.
void add_copy(Script& script, int recipients) {
    // `recipients` must equal the number of RCPT TO commands the item causes. With a wrong count
    // the replies no longer line up with the commands, and the 354 meets something other than
    // DATA.
    script.push_back(answer("250 sender ok\r\n"));
    for (int i = 0; i < recipients; ++i) script.push_back(answer("250 recipient ok\r\n"));
    script.push_back(answer("354 go ahead\r\n"));
    script.push_back(read_data());
    script.push_back(send("250 queued\r\n"));
}

std::string mask_dates(const std::string& out) {
    // Matches a date such as "Fri Jan 16 10:20:30 1998" together with the line feed after it,
    // which the replacement puts back. The day must have two digits.
    static const std::regex date(
        "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
    return std::regex_replace(out, date, "<date>\n");
}

// The received data with every Date value and Message-ID masked.
std::string mask_date_lines(const std::string& data) {
    // The two lines are masked as a pair. If they were apart or in another order, nothing would be
    // replaced and an exact comparison would fail on the real date.
    static const std::regex date("\r\nDate: [^\r]*\r\nMessage-ID: <[0-9]+\\.[0-9a-f]{32}@[^>]+>\r\n");
    return std::regex_replace(data, date, "\r\nDate: <date>\r\nMessage-ID: <id>\r\n");
}

// What one run leaves to check: the count returned by send_batch, its console output with the
// dates masked, and the bytes the server got.
struct Batch {
    int failures = 0;
    std::string out;
    std::string received;  // Date values masked
};

// Runs send_batch on an SMTP client (use_mime and map_8bit as given) against `script`.
Batch run_batch(const Script& script, std::int32_t scan, const std::string& text,
                const char* override_to = "", std::int32_t use_mime = 1,
                const std::string& attachment = "",
                FileItems file_items = FileItems::attached, bool raw = false) {
    // `verbose` is a global. It is set to 0 for the run and put back afterwards, so that the other
    // tests in the program find it unchanged.
    const int old_verbose = verbose;
    verbose = 0;
    ScriptedServer server(script);
    MailSender client(MailSender::Protocol::smtp);
    client.options.use_mime = use_mime != 0;
    client.options.map_8bit = false;
    client.options.raw = raw;
    // The ASSERT macros can only be used in functions returning void, so this helper uses EXPECT
    // and carries on after a failure.
    EXPECT_EQ(client.connect("127.0.0.1", server.port_text()), 1);
    if (!attachment.empty()) mime::add_attachment(client.attachments, attachment);
    Batch batch;
    {
        // The block limits the capture to the output of send_batch. The text must be taken before
        // the block ends, since the capture goes with it.
        mime_test::CoutCapture capture;
        batch.failures = send_batch(scan, client, text, false, 1, override_to, file_items, console_output());
        batch.out = mask_dates(capture.text());
    }
    // Holds for each run, with or without files: send_batch must leave the list empty, or the
    // files of one item could go out with a later message.
    EXPECT_TRUE(client.attachments.empty());
    // No QUIT is sent, so a script for this helper ends with the final reply of its last copy.
    client.drop_connection();
    verbose = old_verbose;
    // The received bytes are read after the wait, when the server has finished its script.
    EXPECT_TRUE(server.wait()) << server.failure();
    batch.received = mask_date_lines(server.received());
    return batch;
}

TEST(SendBatch, ImportFileWithTwoItemsAndTheirAttachments) {
    TempDir dir;
    dir.write("notes.txt", "attached\n");
    // The first item mixes several rules. "cc:" is accepted in small letters but "TO:" is not,
    // spaces after the colon are dropped, and the later Subject replaces the earlier one. A
    // "Message:" line ahead of "Contents:" starts no new item, and the rest of the "Contents:"
    // line is not text.
    const std::string text =
        "Message:\n"
        "From: joe@example.com\n"
        "To:   ann@example.com\n"
        "cc: cy@example.com\n"
        "TO: ignored@example.com\n"
        "Subject: first\n"
        "Message: (ignored before Contents:)\n"
        "Subject: First item\r\n"
        "File Item: " + dir.file("notes.txt") + "\n"
        "Contents: rest ignored\n"
        "Line one\r\n"
        "Line two\n"
        "Message:\n"
        "From: ann@example.com\n"
        "To: joe@example.com\n"
        "Cc: dee@example.com\n"
        "Subject: Second\n"
        "Contents:\n"
        ".dot line\n";
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    // Two recipients for each item, one from To and one from Cc.
    add_copy(script, 2);
    add_copy(script, 2);
    Batch b = run_batch(script, 0, text, "", 0);
    EXPECT_EQ(b.failures, 0);
    // Bytes are counted after line ends have become two characters: "Line one" and "Line two" give
    // 10 each, so 20, and ".dot line" gives 9 + 2 = 11. The dot doubled for sending is not
    // counted.
    EXPECT_EQ(b.out,
              "Sent 20 bytes  (with 1 attachments) to 'ann@example.com' <date>\n"
              "Sent 11 bytes to 'joe@example.com' <date>\n");
    const std::string head1 =
        "To: ann@example.com\r\nCc: cy@example.com\r\nFrom: joe@example.com\r\n"
        "Subject: First item\r\nX-Mailer: ZENMAR\r\nDate: <date>\r\nMessage-ID: <id>\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n";
    const std::string head2 =
        "To: joe@example.com\r\nCc: dee@example.com\r\nFrom: ann@example.com\r\n"
        "Subject: Second\r\nX-Mailer: ZENMAR\r\nDate: <date>\r\nMessage-ID: <id>\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n";
    // Skips the HELO line, which holds the name of the local machine.
    const std::size_t at = b.received.find("MAIL FROM");
    ASSERT_NE(at, std::string::npos);
    // The text already ends in a line end and the closing "\r\n.\r\n" is added to it, hence the
    // empty line before the dot. The leading dot of ".dot line" is doubled so that it cannot be
    // taken for the end of the data.
    EXPECT_EQ(b.received.substr(at),
              "MAIL FROM: <joe@example.com>\r\nRCPT TO: <ann@example.com>\r\n"
              "RCPT TO: <cy@example.com>\r\nDATA\r\n" + head1 +
                  "\r\nLine one\r\nLine two\r\n\r\n.\r\n"
              "MAIL FROM: <ann@example.com>\r\nRCPT TO: <joe@example.com>\r\n"
              "RCPT TO: <dee@example.com>\r\nDATA\r\n" + head2 +
                  "\r\n..dot line\r\n\r\n.\r\n");
}

// An item goes with every file it names or not at all; the next item goes all the same.
TEST(SendBatch, AnItemNamingAMissingFileIsNotSent) {
    TempDir dir;
    dir.write("notes.txt", "attached\n");
    // The first item names a file that exists before the missing one, so the test also covers a
    // file already found when the item fails.
    const std::string text = "From: joe@example.com\nTo: ann@example.com\nSubject: first\n"
                             "File Item: " + dir.file("notes.txt") + "\n"
                             "File Item: " + dir.file("missing.txt") + "\n"
                             "Contents:\nfirst\n"
                             "Message:\nFrom: ann@example.com\nTo: joe@example.com\n"
                             "Subject: Second\nContents:\nsecond\n";
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    // One copy only: the failed item must not get as far as MAIL FROM, or it would use up the
    // replies meant for the second.
    add_copy(script, 1);
    Batch b = run_batch(script, 0, text, "", 0);
    EXPECT_EQ(b.failures, 1);
    EXPECT_EQ(b.out, "Attachment not found: " + dir.file("missing.txt") + "\n"
                     "Sent 8 bytes to 'joe@example.com' <date>\n");
    // Neither the text of the file that was found nor the first item's envelope may reach the
    // server, not even along with the second item.
    EXPECT_EQ(b.received.find("attached"), std::string::npos) << b.received;
    EXPECT_EQ(b.received.find("MAIL FROM: <joe@example.com>"), std::string::npos) << b.received;
}

TEST(SendBatch, ItemsThatCannotBeSentAreCountedWithTheirLine) {
    struct Case {
        std::string text;
        const char* out;
        int failures;
    };
    const Case cases[] = {
        {"To: b@x\nSubject: s\nContents:\nx\n", "Missing from address, line: 0\n", 1},
        {"From: a@x\nSubject: s\nContents:\nx", "Missing to address, line: 0\n", 1},
        {"From: a@x\nTO: b@x\nSUBJECT: s\nContents:\nx", "Missing to address, line: 0\n", 1},
        {"From: a@x\nTo: b@x\nSubject:   \nContents:\nx", "Missing subject, line: 0\n", 1},
        {"From: a@x\nTo: b@x\nSubject: s\nMessage:\nText: x", "Missing message body, line: 0\n", 1},
        {"From: a@x\nContents:\nx\nMessage:\nTo: b@x\nContents:\ny\nMessage:",
         "Missing to address, line: 4\nMissing from address, line: 8\n", 2},
        // A line longer than 1023 characters is read as two lines; the last line ends with a
        // line feed, so one more (empty) item follows.
        {"From: a@x\nContents:\n" + std::string(1023, 'x') + "Message:\n",
         "Missing to address, line: 4\nMissing from address, line: 4\n", 2},
    };
    for (const Case& c : cases) {
        MailSender client(MailSender::Protocol::smtp);
        // not connected: nothing may be sent
        mime_test::CoutCapture capture;
        const int failures =
            send_batch(0, client, c.text, false, 1, "", FileItems::attached, console_output());
        // Only the start of the text is shown on a failure, as the last case is over a thousand
        // characters long.
        EXPECT_EQ(capture.text(), c.out) << c.text.substr(0, 60);
        EXPECT_EQ(failures, c.failures) << c.text.substr(0, 60);
    }
}

// The line feed after the last "Message:" makes the difference: it opens one more item, which has
// no fields and so fails on the first one checked, the sender. The item before it is sent as
// usual.
TEST(SendBatch, ATrailingMessageLineLeavesAnEmptyItemThatFails) {
    const std::string text =
        "From: joe@example.com\nTo: ann@example.com\nSubject: s\nContents:\nhello\nMessage:\n";
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    add_copy(script, 1);
    Batch b = run_batch(script, 0, text);
    EXPECT_EQ(b.failures, 1);
    EXPECT_EQ(b.out,
              "Sent 7 bytes to 'ann@example.com' <date>\n"
              "Missing from address, line: 6\n");
}

TEST(SendBatch, OverrideListReplacesRecipientsAndDropsCopies) {
    const std::string text =
        "From: joe@example.com\nTo: ann@example.com\nCc: cy@example.com\nSubject: s\n"
        "Contents:\nhello\n";
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    // Two recipients again, but both from the override list; the item's own To and Cc would also
    // make two, so the envelope is checked by name below.
    add_copy(script, 2);
    Batch b = run_batch(script, 0, text, "x@example.com,y@example.com");
    EXPECT_EQ(b.failures, 0);
    EXPECT_EQ(b.out, "Sent 7 bytes to 'x@example.com,y@example.com' <date>\n");
    // The header puts a space after each comma of the list, while the console line above repeats
    // the list as it was given.
    EXPECT_NE(b.received.find("RCPT TO: <x@example.com>\r\nRCPT TO: <y@example.com>\r\nDATA\r\n"
                              "To: x@example.com, y@example.com\r\nFrom: joe@example.com\r\n"
                              "Subject: s\r\n"),
              std::string::npos)
        << b.received;
    // The dropped copy address may appear neither in the envelope nor in a header.
    EXPECT_EQ(b.received.find("cy@example.com"), std::string::npos);
}

// A scanned text's header names the fields and its text part is the body: the header lines,
// the "File Item:" line and the end line do not come again as text. Sent raw, the text
// carries its own header and goes whole.
TEST(SendBatch, HeaderScanSendsTheTextPartOnce) {
    TempDir dir;
    dir.write("notes.txt", "attached\n");
    // The empty line ends the header, so the second To line is plain text. The "File Item:" line
    // is taken out as an attachment even in the text part, and the "." line ends the scan, so the
    // last two lines are never used.
    const std::string text =
        "From: joe@example.com\r\n"
        "To: \"Ann, Smith\" <ann@example.com>\r\n"
        "Subject: Scanned\r\n"
        "\r\n"
        "To: not-a-header@example.com\r\n"
        "File Item: " + dir.file("notes.txt") + "\r\n"
        ".\r\n"
        "after the dot\r\n"
        "To: never@example.com\r\n";
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    // The comma in "Ann, Smith" stands inside quotes and does not split the address, so there is
    // one RCPT TO.
    add_copy(script, 1);
    Batch b = run_batch(script, 1, text, "", 0);
    EXPECT_EQ(b.failures, 0);
    // All that is left as text: one line, with its line end included in the byte count.
    const std::string body = "To: not-a-header@example.com\r\n";
    EXPECT_EQ(b.out, "Sent " + std::to_string(body.size()) +
                         " bytes  (with 1 attachments) to '\"Ann, Smith\" <ann@example.com>' <date>\n");
    EXPECT_NE(b.received.find("RCPT TO: <ann@example.com>\r\nDATA\r\n"
                              "To: \"Ann, Smith\" <ann@example.com>\r\nFrom: joe@example.com\r\n"
                              "Subject: Scanned\r\n"),
              std::string::npos)
        << b.received;
    // Checks the end of the data as a whole: the last header line, an empty line, the body once,
    // and the closing dot.
    EXPECT_TRUE(b.received.ends_with("7bit\r\n\r\n" + body + "\r\n.\r\n")) << b.received;
    EXPECT_EQ(b.received.find("RCPT TO: <not-a-header"), std::string::npos);
    EXPECT_EQ(b.received.find("never"), std::string::npos);

    Script raw_script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    add_copy(raw_script, 1);  // the end of data is the text's own "." line
    // With FileItems::ignored the "File Item:" line stays in the text and nothing is attached.
    Batch raw = run_batch(raw_script, 1, text, "", 1, "", FileItems::ignored, true);
    // The text must follow DATA directly and unbroken, so no header is put in front of it, its "."
    // line is not doubled, and the lines after that dot are sent too.
    EXPECT_NE(raw.received.find("DATA\r\n" + text), std::string::npos) << raw.received;
}

// A text that came with a web request may not attach files of the server: an item with a
// "File Item:" line anywhere is not sent, and the file is neither read nor touched.
TEST(SendBatch, FileItemsOfAWebTextRefuseTheItem) {
    TempDir dir;
    // The file really exists, so the refusal cannot be mistaken for a file that was not found.
    dir.write("secret.txt", "the secret\n");
    const std::string item = "File Item: " + dir.file("secret.txt") + "\n";
    const std::string head = "From: a@x\nTo: b@x\nSubject: s\n";
    struct Case {
        const char* title;
        std::int32_t scan;
        std::string text;
        const char* out;
    };
    const Case cases[] = {
        {"import, header part", 0, head + item + "Contents:\nhello\n",
         "File Item refused in a web request, line: 4\n"},
        {"import, text part", 0, head + "Contents:\nhello\n" + item + item,
         "File Item refused in a web request, line: 6\n"},
        {"import, refused before a missing field", 0, "Subject: s\n" + item + "Contents:\nx\n",
         "File Item refused in a web request, line: 2\n"},
        {"header scan, header part", 1, head + item + "\r\nhello\n",
         "File Item refused in a web request, line: 4\n"},
        {"header scan, text part", 1, head + "\r\nhello\n" + item + ".\n",
         "File Item refused in a web request, line: 6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        MailSender client(MailSender::Protocol::smtp);  // not connected: nothing may be sent
        mime_test::CoutCapture capture;
        const int failures = send_batch(c.scan, client, c.text, false, 1, "", FileItems::refused, console_output());
        EXPECT_EQ(capture.text(), c.out);
        // An item counts as one failure, however many "File Item:" lines it holds.
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(client.attachments.empty());
    }
    EXPECT_EQ(testing_support::read_file(dir.file("secret.txt")), "the secret\n");

    // The other items of an import batch still go out, without the file.
    Script script = {send("220 ready\r\n"), answer("250 hello\r\n")};
    add_copy(script, 1);
    Batch b = run_batch(script, 0,
                        head + "Contents:\nfirst\nMessage:\n" + head + item + "Contents:\nsecond\n",
                        "", 0, "", FileItems::refused);
    EXPECT_EQ(b.failures, 1);
    EXPECT_EQ(b.out,
              "Sent 7 bytes to 'b@x' <date>\n"
              "File Item refused in a web request, line: 10\n");
    // The word occurs in the name of the file as well as in its contents, so this check covers
    // both.
    EXPECT_EQ(b.received.find("secret"), std::string::npos) << b.received;
}

}  // namespace
