// The message writer on the wire: header block, content lines, encodings, dot-stuffing, raw
// data, end of data and the final reply, played against a scripted loopback server.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "mime/message_data.h"
#include "mime_test_support.h"
#include "send/mail_sender.h"

namespace {

using mime_test::deliver;
using mime_test::Delivery;
using mime_test::Message;
using namespace testing_support;

const char* const kPlainQp =
    "Content-Type: text/plain; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n";
const char* const kPlain7bit =
    "Content-Type: text/plain; charset=us-ascii\r\n"
    "Content-Transfer-Encoding: 7bit\r\n";
const char* const kHtmlQp =
    "Content-Type: text/html; charset=iso-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n";
const char* const kHtml7bit =
    "Content-Type: text/html; charset=us-ascii\r\n"
    "Content-Transfer-Encoding: 7bit\r\n";

// The header block up to the Message-ID line of a one-recipient message from the default Message.
std::string standard_head(bool mime) {
    return std::string("To: ann@example.com\r\nFrom: joe@example.com\r\nSubject: Hello\r\n") +
           (mime ? "MIME-Version: 1.0\r\n" : "") +
           "X-Mailer: ZENMAR\r\nDate: <date>\r\nMessage-ID: <id>\r\n";
}

// Undoes the dot-stuffing and the end of data, parses the message with Python's email package
// and prints its content type, charset, decoded body (hex) and the Date as a Unix time.
const char* const kParseSinglePart = R"PY(
import sys, email, email.policy, email.utils
raw = open(sys.argv[1], 'rb').read()
assert raw.endswith(b'\r\n.\r\n'), 'no end of data'
lines = raw[:-5].split(b'\n')
raw = b'\n'.join(l[1:] if l.startswith(b'.') else l for l in lines)
msg = email.message_from_bytes(raw, policy=email.policy.compat32)
print(msg.get_content_type(), msg.get_content_charset())
print(msg.get_payload(decode=True).hex())
print(int(email.utils.parsedate_to_datetime(msg['Date']).timestamp()))
)PY";

using mime_test::hex;

TEST(MessageWriter, DefaultMessageIsQuotedPrintableWithEncodedLength) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with Python, which the Windows test run does not have";
#endif
    mime_test::PlainSender client(1, 1);
    Message message;
    message.text = "Hello = world.\r\ncaf\xE9 ok\r\n";
    const std::string encoded = "Hello =3D world=2E\r\ncaf=E9 ok\r\n";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.data, standard_head(true) + kPlainQp + "Content-Length: " +
                          std::to_string(encoded.size()) + "\r\n\r\n" + encoded + "\r\n.\r\n");
    EXPECT_EQ(d.bytes_sent, static_cast<std::int32_t>(encoded.size()));
    EXPECT_TRUE(std::regex_match(d.date, mime_test::date_value_pattern())) << d.date;
    EXPECT_TRUE(mime_test::is_message_id(d.message_id, "example.com")) << d.message_id;

    // An independent reader decodes the body back to the original text and reads the Date.
    const std::string parsed = mime_test::run_python(kParseSinglePart, d.raw);
    std::istringstream lines(parsed);
    std::string type, charset, body_hex;
    long long stamp = 0;
    lines >> type >> charset >> body_hex >> stamp;
    EXPECT_EQ(type, "text/plain") << parsed;
    EXPECT_EQ(charset, "iso-8859-1");
    EXPECT_EQ(body_hex, hex(message.text));
    EXPECT_LE(std::llabs(stamp - static_cast<long long>(std::time(nullptr))), 5) << parsed;
}

// The charset says what the text is: utf-8 for valid UTF-8, iso-8859-1 for other 8-bit text,
// us-ascii only for ASCII sent as it is; 8-bit text sent as it is goes as 8bit.
TEST(MessageWriter, ContentLinesForEverySwitchCombinationAndText) {
    struct Case {
        std::int32_t use_mime, html, map_8bit;
        std::string text;
        std::string content_lines;
        std::string body_part;  // what follows the content lines, up to the end of data
    };
    const std::string latin1 = "<p>a.b = \xE9</p>";
    const std::string utf8 = "<p>a.b = \xC3\xA9</p>";
    auto lines = [](const char* type, const char* charset, const char* encoding) {
        return std::string("Content-Type: text/") + type + "; charset=" + charset +
               "\r\nContent-Transfer-Encoding: " + encoding + "\r\n";
    };
    const Case cases[] = {
        {1, 1, 1, latin1, kHtmlQp, "Content-Length: 20\r\n\r\n<p>a=2Eb =3D =E9</p>"},
        {1, 1, 0, latin1, lines("html", "iso-8859-1", "8bit"), "Content-Length: 14\r\n\r\n" + latin1},
        {1, 0, 1, latin1, kPlainQp, "Content-Length: 20\r\n\r\n<p>a=2Eb =3D =E9</p>"},
        {1, 0, 0, latin1, lines("plain", "iso-8859-1", "8bit"), "Content-Length: 14\r\n\r\n" + latin1},
        {0, 1, 1, latin1, lines("html", "iso-8859-1", "8bit"), "\r\n" + latin1},
        {0, 0, 1, latin1, lines("plain", "iso-8859-1", "8bit"), "\r\n" + latin1},
        {1, 0, 1, utf8, lines("plain", "utf-8", "quoted-printable"),
         "Content-Length: 23\r\n\r\n<p>a=2Eb =3D =C3=A9</p>"},
        {1, 1, 0, utf8, lines("html", "utf-8", "8bit"), "Content-Length: 15\r\n\r\n" + utf8},
        {0, 0, 0, utf8, lines("plain", "utf-8", "8bit"), "\r\n" + utf8},
        {1, 0, 1, "a.b", kPlainQp, "Content-Length: 5\r\n\r\na=2Eb"},
        {1, 1, 0, "a.b", kHtml7bit, "Content-Length: 3\r\n\r\na.b"},
        {0, 0, 1, "a.b", kPlain7bit, "\r\na.b"},
        // a line longer than a mail line may be, or a 0 byte, is encoded whatever was asked
        {1, 0, 0, std::string(999, 'x'), kPlainQp,
         "Content-Length: " + std::to_string(999 + 13 * 3) + "\r\n\r\n" +
             [] {
                 std::string out;
                 for (int i = 0; i < 13; ++i) out += std::string(75, 'x') + "=\r\n";
                 return out + std::string(24, 'x');
             }()},
        {0, 0, 0, std::string("a\0b", 3), kPlainQp, "\r\na=00b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("use_mime " + std::to_string(c.use_mime) + " html " +
                     std::to_string(c.html) + " map_8bit " + std::to_string(c.map_8bit) +
                     " text " + c.text.substr(0, 20));
        mime_test::PlainSender client(c.use_mime, c.map_8bit);
        Message message;
        message.text = c.text;
        message.html = c.html;
        Delivery d = deliver(client, message);
        ASSERT_TRUE(d.server_ok) << d.server_failure;
        EXPECT_EQ(d.data, standard_head(c.use_mime != 0) + c.content_lines + c.body_part +
                              "\r\n.\r\n");
    }
}

TEST(MessageWriter, HeaderLinesForListsSubjectAndLineBreaksInValues) {
    mime_test::PlainSender client(1, 0);
    Message message;
    message.to = "ann@example.com, Bob <bob@example.com>";
    message.cc = "cy@example.com,,dee@example.com";
    message.from = "Joe\r\nBcc: eve@example.com <joe@example.com>";
    message.subject = "";
    message.text = "x";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    // One line for each list; the line break in From cannot start a Bcc line: it is dropped
    // before the list is read (a group name and a quoted display name, then).
    EXPECT_EQ(d.data,
              "To: ann@example.com, Bob <bob@example.com>\r\n"
              "Cc: cy@example.com, dee@example.com\r\n"
              "From: JoeBcc: \"eve@example.com\" <joe@example.com>;\r\n"
              "MIME-Version: 1.0\r\n"
              "X-Mailer: ZENMAR\r\n"
              "Date: <date>\r\n"
              "Message-ID: <id>\r\n" +
                  std::string(kPlain7bit) + "Content-Length: 1\r\n\r\nx\r\n.\r\n");

    mime_test::PlainSender other(1, 0);
    message.subject = "Line one\r\nLine\ntwo";
    message.cc = nullptr;
    d = deliver(other, message);
    EXPECT_NE(d.data.find("\r\nSubject: Line oneLinetwo\r\nMIME-Version"), std::string::npos)
        << d.data;
    EXPECT_EQ(d.data.find("Cc:"), std::string::npos);
}

TEST(MessageWriter, NewsArticleHasOneNewsgroupsLineAndNoArchiveBeforeMailer) {
    MailSender client(MailSender::Protocol::nntp);
    client.options.noarchive = true;
    Message message;
    message.to = "comp.lang.c, alt.test,";
    message.cc = "misc.misc";
    message.text = "Posted.";
    Delivery d = deliver(client, message,
                         {send("200 news\r\n"), answer("340 send it\r\n"), read_data(),
                          send("240 posted\r\n")});
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.data,
              "POST\r\n"
              "Newsgroups: comp.lang.c,alt.test,misc.misc\r\n"
              "From: joe@example.com\r\n"
              "Subject: Hello\r\n"
              "MIME-Version: 1.0\r\n"
              "X-no-archive: yes\r\n"
              "X-Mailer: ZENMAR\r\n"
              "Date: <date>\r\n"
              "Message-ID: <id>\r\n" +
                  std::string(kPlainQp) + "Content-Length: 9\r\n\r\nPosted=2E\r\n.\r\n");
}

TEST(MessageWriter, EmptyTextLeavesTheHeaderToTheEndOfData) {
    mime_test::PlainSender client(1, 1);
    Message message;
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.data, standard_head(true) + kPlainQp + "\r\n.\r\n");
    EXPECT_EQ(d.bytes_sent, 0);
}

TEST(MessageWriter, RawSendsTheTextAlone) {
    mime_test::PlainSender client(1, 1);
    client.options.raw = true;
    Message message;
    message.text = "From: someone\r\nSubject: relayed\r\n\r\n.not stuffed = \xE9\r\n.\r\n";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.raw, message.text);
    EXPECT_EQ(d.bytes_sent, static_cast<std::int32_t>(message.text.size()));
}

// Every line end of the text goes out as CR LF (a lone LF or CR too), and a line starting with
// a dot gets one more, wherever the line end came from.
TEST(MessageWriter, LinesEndWithCrLfAndLinesStartingWithADotGetOneMore) {
    mime_test::PlainSender client(1, 0);
    Message message;
    message.text = ".\r\n..two\r\nmid.dle\n.bare lf\r.bare cr\n\n.";
    const std::string sent = ".\r\n..two\r\nmid.dle\r\n.bare lf\r\n.bare cr\r\n\r\n.";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.data, standard_head(true) + kPlain7bit + "Content-Length: " +
                          std::to_string(sent.size()) + "\r\n\r\n" +
                          "..\r\n...two\r\nmid.dle\r\n..bare lf\r\n..bare cr\r\n\r\n..\r\n.\r\n");
    EXPECT_EQ(d.bytes_sent, static_cast<std::int32_t>(sent.size()));
}

TEST(MessageWriter, DotStuffingHoldsAcrossTheTextPieces) {
    // A text far beyond one send, with dots exactly where the 64 KiB pieces of the text begin
    // (two at a line start, one inside a line), and dot lines of many lengths in between.
    std::string text;
    while (text.size() + 1000 < 65536) text += std::string(499, 'x') + '\n';
    text += std::string(65535 - text.size(), 'x') + '\n';  // the '.' at 65536 begins the second piece
    text += ".first piece boundary\n";
    for (int i = 0; text.size() < 131071; ++i) text += "." + std::string(i % 97, 'y') + "\r\n";
    text.resize(131071);
    text += "\n.second\n";  // the '.' at 131072 begins the third piece
    for (int i = 0; text.size() < 700000; ++i) text += "." + std::string(i % 89, 'z') + "\n";
    text[196607] = 'y';  // a '.' inside a line begins the fourth piece
    text[196608] = '.';

    ASSERT_EQ(text.substr(65535, 3), "\n.f");
    std::string sent;  // every line end as CR LF
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) sent += '\r';
        sent += text[i];
    }
    std::string stuffed;  // every '.' that starts a line doubled
    bool line_start = true;
    for (char c : sent) {
        if (line_start && c == '.') stuffed += '.';
        stuffed += c;
        line_start = c == '\n';
    }

    mime_test::PlainSender client(0, 0);
    Message message;
    message.text = text;
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    const std::string head = standard_head(false) + kPlain7bit + "\r\n";
    ASSERT_EQ(d.data.substr(0, head.size()), head);
    EXPECT_TRUE(d.data.substr(head.size()) == stuffed + "\r\n.\r\n")
        << "the body differs from the stuffed text";
    EXPECT_EQ(d.bytes_sent, static_cast<std::int32_t>(sent.size()));
}

TEST(MessageWriter, MissingSenderOrRecipientsSendsNothing) {
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {{nullptr, "ann@x"}, {"", "ann@x"}, {"joe@x", nullptr}, {"joe@x", ""}};
    for (const Case& c : cases) {
        mime_test::PlainSender client(1, 1);
        Message message;
        message.from = c.from;
        message.to = c.to;
        message.text = "text";
        Delivery d = deliver(client, message, {send("220 ready\r\n"), read_to_close()});
        EXPECT_TRUE(d.server_ok) << d.server_failure;
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.raw, "");
        EXPECT_EQ(d.bytes_sent, 0);
    }
}

TEST(MessageWriter, TraceShowsDataSentAndTheRefusalIsReturned) {
    mime_test::PlainSender client(1, 1);
    client.trace = true;
    Message message;
    message.text = "Hi";
    Delivery d = deliver(client, message, mime_test::data_script("554 rejected\r\n"));
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.out, "220 ready\ndata sent\n554 rejected\n");
    EXPECT_EQ(client.last_reply().last_line(), "554 rejected\r\n");
}

TEST(MessageWriter, DateStatesTheRealOffsetOfTheZone) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows clock follows the system's time zone, which TZ does not set";
#endif
    struct Case {
        const char* zone;
        std::int64_t moment;
        const char* line;
    };
    const Case cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", 884942430, "Date: Fri, 16 Jan 1998 10:20:30 +0100\r\n"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1625140800, "Date: Thu, 01 Jul 2021 14:00:00 +0200\r\n"},
        {"EST5EDT,M3.2.0,M11.1.0", 1609848000, "Date: Tue, 05 Jan 2021 07:00:00 -0500\r\n"},
        {"EST5EDT,M3.2.0,M11.1.0", 1625140800, "Date: Thu, 01 Jul 2021 08:00:00 -0400\r\n"},
        {"UTC0", 1609848000, "Date: Tue, 05 Jan 2021 12:00:00 +0000\r\n"},
        {"IST-5:30", 1609848000, "Date: Tue, 05 Jan 2021 17:30:00 +0530\r\n"},
        {"NPT-5:45", 1609848000, "Date: Tue, 05 Jan 2021 17:45:00 +0545\r\n"},
        {"NST3:30", 1609848000, "Date: Tue, 05 Jan 2021 08:30:00 -0330\r\n"},
    };
    for (const Case& c : cases) {
        mime_test::ZoneSetting zone(c.zone);
        EXPECT_EQ(date_header_line(c.moment), c.line) << c.zone;
    }

    // The writer takes the zone as it is when the message goes out.
    const struct {
        const char* zone;
        const char* suffix;
    } live[] = {{"XXX-1", " +0100"}, {"EST5", " -0500"}, {"UTC0", " +0000"}, {"IST-5:30", " +0530"}};
    for (const auto& c : live) {
        mime_test::ZoneSetting zone(c.zone);
        mime_test::PlainSender client(1, 1);
        Message message;
        Delivery d = deliver(client, message);
        ASSERT_GE(d.date.size(), 6u);
        EXPECT_EQ(d.date.substr(d.date.size() - 6), c.suffix) << d.date;
        EXPECT_TRUE(std::regex_match(d.date, mime_test::date_value_pattern())) << d.date;
    }
}

}  // namespace
