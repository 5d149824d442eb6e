// Messages with attachments: the multipart body, its parts, encodings and Content-Length,
// checked on the wire and with Python's email package.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "mime/attachment_type.h"
#include "send/send_report.h"
#include "mime_test_support.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "send/mail_sender.h"
#include "send/send_output.h"
#include "platform/files.h"

namespace {

using mime_test::deliver;
using mime_test::Delivery;
using mime_test::Message;
using testing_support::TempDir;

// Arguments: the received data, then the original file of each attachment part in order.
// Checks the end of data, undoes the dot-stuffing, compares Content-Length with the body, and
// prints one line per part: type, file name, transfer encoding, then the decoded text part in
// hex, or "same"/"differs" against the original file.
const char* const kParseMultipart = R"PY(
import sys, email, email.policy
raw = open(sys.argv[1], 'rb').read()
originals = sys.argv[2:]
assert raw.endswith(b'\r\n.\r\n'), 'no end of data'
lines = raw[:-5].split(b'\n')
raw = b'\n'.join(l[1:] if l.startswith(b'.') else l for l in lines)
head, body = raw.split(b'\r\n\r\n', 1)
msg = email.message_from_bytes(raw, policy=email.policy.compat32)
print('length', 'ok' if int(msg['Content-Length']) == len(body) else
      'wrong %s != %d' % (msg['Content-Length'], len(body)))
print(msg.get_content_type(), msg.get_param('boundary') == msg.get_boundary())
for part in msg.get_payload():
    data = part.get_payload(decode=True)
    name = part.get_filename()
    cte = part['Content-Transfer-Encoding']
    if name is None:
        print(part.get_content_type(), part.get_content_charset(), cte, data.hex())
    else:
        same = data == open(originals.pop(0), 'rb').read()
        print(part.get_content_type(), name, cte, 'same' if same else 'differs (%d bytes)' % len(data))
)PY";

// The data reaches the script as the file in sys.argv[1], and the originals are appended behind
// it, where the script takes them as sys.argv[2:]. Their order must be that of the parts, because
// the script takes the first remaining original for each part that has a file name.
std::string parse_multipart(const std::string& data, const std::vector<std::string>& originals) {
    std::string program = kParseMultipart;
    // run_python passes one input file; the originals follow through a small wrapper.
    std::string args;
    // Raw Python literals keep a backslash in a path, as in my.files\readme, from being read as an
    // escape. A path must not contain a single quote, which would end the literal. The comma after
    // the last name is valid in a Python list.
    for (const std::string& o : originals) args += "r'" + o + "', ";
    // The arguments have to be in place before the script's own lines run, since it copies
    // sys.argv[2:] near its top.
    program = "import sys\nsys.argv += [" + args + "]\n" + program;
    return mime_test::run_python(program, data);
}

using mime_test::hex;

// Gives 768 bytes, every value three times. As 256 leaves a remainder of 1 when divided by 3, each
// round shifts the values by one place in the three-byte groups of base64: byte 0 is at offsets 0,
// 256 and 512, which are places 0, 1 and 2 of a group.
std::string all_bytes() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// The boundary announced in the data.
std::string boundary_of(const std::string& data) {
    // The match only points into data, so the boundary is copied out with str() before returning.
    // Without a match the result is an empty string, which a caller has to check before searching
    // with it.
    std::smatch m;
    static const std::regex pattern("boundary=\"(NEXT_PART_[0-9]+_[0-9]+)\"\r\n");
    return std::regex_search(data, m, pattern) ? m[1].str() : std::string();
}

// Each path goes through both functions in turn: first the base name is cut out, then the type is
// looked up from that name alone. A dot in a directory therefore cannot pass for an extension:
// c:\my.files\readme becomes readme, which has none and gets the default type.
TEST(AttachmentType, TableIsCaseSensitiveAndUsesTheLastExtension) {
    struct Case {
        const char* path;
        const char* base;
        const char* type;
    };
    // Both slashes separate directories, and a name without a listed extension falls back to
    // application/octet-stream. That includes REPORT.TXT, because case counts, and photo.jpeg,
    // because only jpg is known.
    const Case cases[] = {
        {"report.html", "report.html", "text/html"},
        {"page.htm", "page.htm", "text/html"},
        {"notes.txt", "notes.txt", "text/plain"},
        {"REPORT.TXT", "REPORT.TXT", "application/octet-stream"},
        {"logo.gif", "logo.gif", "image/gif"},
        {"photo.jpg", "photo.jpg", "image/jpeg"},
        {"shot.png", "shot.png", "image/png"},
        {"archive.tar.zip", "archive.tar.zip", "application/x-zip-compressed"},
        {"c:\\my.files\\readme", "readme", "application/octet-stream"},
        {"/tmp/my.files/notes.txt", "notes.txt", "text/plain"},
        {"photo.jpeg", "photo.jpeg", "application/octet-stream"},
        {"noextension", "noextension", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        // The name is kept in a variable so that the pointer from c_str() stays valid through both
        // checks of this round.
        const std::string base = attachment_base_name(c.path);
        EXPECT_EQ(base, c.base);
        EXPECT_STREQ(attachment_type(base.c_str()), c.type) << c.path;
    }
}

// Sends one message with six attachments, MIME and map_8bit both on, then checks it twice: the
// framing byte by byte on the masked text in d.data, and the content by letting Python decode
// d.raw and compare each part with its file.
TEST(MultipartWriter, EveryPartDecodesToItsOriginal) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with Python, which the Windows test run does not have; and a backslash in a file name separates directories there";
#endif
    TempDir dir;
    // A line holding only a dot would end the data early if it were sent as it is, so both this
    // file and notes.txt have one. The notes also have an 8-bit character and no line end after
    // the last line.
    dir.write("report.html", "<p>Report.</p>\n.\n");
    dir.write("notes.txt", "first = line.\r\n.\r\ncaf\xE9\r\nlast");
    dir.write("shot.png", all_bytes());
    dir.write("REPORT.TXT", "upper case name\n");
    // The length is given because the literal contains a zero byte, at which a string built from
    // the bare pointer would stop after four bytes.
    dir.write("archive.tar.zip", std::string("PK\x03\x04\x00\xFF", 6));
    // Here the backslash is an ordinary character of one file's name, but attachment_base_name
    // still cuts at it, so the part is expected under the name readme.
    dir.write("my.files\\readme", "no extension\n");
    const std::vector<std::string> names = {"report.html", "notes.txt",       "shot.png",
                                            "REPORT.TXT",  "archive.tar.zip", "my.files\\readme"};

    mime_test::PlainSender client(1, 1);
    for (const std::string& n : names) mime::add_attachment(client.attachments, dir.file(n));
    mime::add_attachment(client.attachments, dir.file("missing.txt"));  // dropped: no such file
    ASSERT_EQ(client.attachments.size(), 6u);

    Message message;
    message.text = "See the files = attached.";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.result, 1);

    const std::string b = boundary_of(d.data);
    ASSERT_FALSE(b.empty()) << d.data.substr(0, 400);
    // The header block ends with the multipart lines; the body begins with a line end.
    const std::string head = "To: ann@example.com\r\nFrom: joe@example.com\r\nSubject: Hello\r\n"
                             "MIME-Version: 1.0\r\nX-Mailer: ZENMAR\r\nDate: <date>\r\n"
                             "Message-ID: <id>\r\n"
                             "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n";
    ASSERT_EQ(d.data.substr(0, head.size()), head);
    // The first empty line ends the message header; adding its 4 characters gives the start of the
    // body. The Content-Length line lies between the head compared above and this point.
    const std::size_t body_at = d.data.find("\r\n\r\n") + 4;
    EXPECT_EQ(d.data.substr(body_at, 4 + b.size() + 2), "\r\n--" + b + "\r\n");
    // The 11 characters besides the boundary are the 4 of CR LF and two dashes before it and the 7
    // after it: two dashes, CR LF, the dot and CR LF.
    EXPECT_EQ(d.data.substr(d.data.size() - b.size() - 11), "\r\n--" + b + "--\r\n.\r\n");
    // Quoted-printable writes '=' as =3D and a dot as =2E, so the lone dot line needs no stuffing
    // here. The CR LF after "last" belongs to the delimiter, not to the file, which is how a file
    // without a final line end comes back unchanged.
    EXPECT_NE(d.data.find("first =3D line=2E\r\n=2E\r\ncaf=E9\r\nlast\r\n--" + b), std::string::npos);
    // 16 is the length of "Content-Length: ", so the number starts right there, and stol stops at
    // the CR behind it.
    const std::size_t length_at = d.data.find("Content-Length: ") + 16;
    EXPECT_EQ(d.bytes_sent, std::stol(d.data.substr(length_at)));

    std::vector<std::string> originals;
    for (const std::string& n : names) originals.push_back(dir.file(n));
    // The text part decodes to the message text plus a CR LF, which the sender adds. REPORT.TXT
    // contains plain text but goes as base64, because the encoding follows the type found from its
    // name.
    EXPECT_EQ(parse_multipart(d.raw, originals),
              "length ok\n"
              "multipart/mixed True\n"
              "text/plain iso-8859-1 quoted-printable " + hex(message.text + "\r\n") + "\n"
              "text/html report.html quoted-printable same\n"
              "text/plain notes.txt quoted-printable same\n"
              "image/png shot.png base64 same\n"
              "application/octet-stream REPORT.TXT base64 same\n"
              "application/x-zip-compressed archive.tar.zip base64 same\n"
              "application/octet-stream readme base64 same\n");
}

TEST(MultipartWriter, HtmlTextAndSevenBitAttachmentsAtAnyBufferSize) {
#ifdef _WIN32
    GTEST_SKIP() << "checked with Python, which the Windows test run does not have";
#endif
    // Without map_8bit text attachments that are 7bit text already go out unchanged, so their
    // dot lines are stuffed on the wire; a buffer of one byte puts every line start at the start
    // of a chunk. The 8-bit HTML text goes as it is, labelled with its charset.
    TempDir dir;
    std::string dotted;
    // The lines have 0 to 10 letters after the dot, so their starts fall at shifting offsets
    // against the buffer sizes. The whole file is 1591 bytes: a buffer of 512 cuts it several
    // times, one of 100000 not at all.
    for (int i = 0; i < 200; ++i) dotted += "." + std::string(static_cast<std::size_t>(i % 11), 'd') + "\r\n";
    dir.write("dots.txt", dotted);
    dir.write("data.bin", all_bytes());
    std::string first_data;  // the data sent with a one-byte buffer, masked
    for (std::int32_t size : {1, 7, 64, 512, 100000}) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        mime_test::PlainSender client(1, 0);
        client.options.buffer_size = size;
        mime::add_attachment(client.attachments, dir.file("dots.txt"));
        mime::add_attachment(client.attachments, dir.file("data.bin"));
        Message message;
        message.text = "<p>a.b = \xE9</p>";
        message.html = 1;
        Delivery d = deliver(client, message);
        ASSERT_TRUE(d.server_ok) << d.server_failure;
        // The file's first three lines are ".", ".d" and ".dd"; each has gained one dot on the
        // wire. The empty line in front of them is the end of the part's header.
        EXPECT_NE(d.data.find("\r\n\r\n..\r\n..d\r\n..dd\r\n"), std::string::npos);
        // The boundary (and with it the body length) varies with the time of the send.
        const std::string masked = std::regex_replace(
            std::regex_replace(d.data, std::regex(boundary_of(d.data)), "B"),
            std::regex("Content-Length: [0-9]+"), "Content-Length: L");
        // The first size only fills the reference and goes on to the Python check below. Later
        // sizes are compared with that reference and skip Python, as equal masked data needs no
        // second decoding.
        if (!first_data.empty()) {
            EXPECT_TRUE(masked == first_data) << "the data depends on the buffer size";
            continue;
        }
        first_data = masked;
        EXPECT_EQ(parse_multipart(d.raw, {dir.file("dots.txt"), dir.file("data.bin")}),
                  "length ok\n"
                  "multipart/mixed True\n"
                  "text/html iso-8859-1 8bit " + hex(message.text + "\r\n") + "\n"
                  "text/plain dots.txt 7bit same\n"
                  "application/octet-stream data.bin base64 same\n");
    }
}

// With the binary switch a .txt file goes out as application/octet-stream in base64, although
// map_8bit is on and its name would give text/plain. The empty message text produces no part of
// its own, so the first delimiter is followed directly by the attachment. The 12 bytes of the file
// make 16 base64 characters without padding.
TEST(MultipartWriter, BinarySwitchAndEmptyTextGiveOnlyBase64AttachmentParts) {
    TempDir dir;
    dir.write("notes.txt", "plain text.\n");
    mime_test::PlainSender client(1, 1);
    client.options.binary = true;
    mime::add_attachment(client.attachments, dir.file("notes.txt"));
    Message message;  // no text
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    const std::string b = boundary_of(d.data);
    const std::size_t body_at = d.data.find("\r\n\r\n") + 4;
    EXPECT_EQ(d.data.substr(body_at),
              "\r\n--" + b + "\r\n"
              "Content-Type: application/octet-stream; name=\"notes.txt\"\r\n"
              "Content-Transfer-Encoding: base64\r\n"
              "Content-Disposition: attachment; filename=\"notes.txt\"\r\n"
              "\r\n"
              "cGxhaW4gdGV4dC4K\r\n"
              "\r\n--" + b + "--\r\n.\r\n");
    // The 5 characters taken off are the CR LF, dot and CR LF that end the data. The counted body
    // thus stops after the closing delimiter's last two dashes.
    EXPECT_EQ(d.bytes_sent, static_cast<std::int32_t>(d.data.size() - body_at - 5));
}

// Comparing the whole data shows that, with MIME off, the attachment leaves no trace: no
// MIME-Version, no boundary and no Content-Length. The dot in the text also stays unescaped,
// although map_8bit is on.
TEST(MultipartWriter, WithoutMimeTheAttachmentsAreNotSent) {
    TempDir dir;
    dir.write("notes.txt", "not sent\n");
    mime_test::PlainSender client(0, 1);
    mime::add_attachment(client.attachments, dir.file("notes.txt"));
    Message message;
    message.text = "Only text.";
    Delivery d = deliver(client, message);
    ASSERT_TRUE(d.server_ok) << d.server_failure;
    EXPECT_EQ(d.data,
              "To: ann@example.com\r\nFrom: joe@example.com\r\nSubject: Hello\r\n"
              "X-Mailer: ZENMAR\r\nDate: <date>\r\nMessage-ID: <id>\r\n"
              "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n"
              "\r\nOnly text.\r\n.\r\n");
}

TEST(MultipartWriter, CopiesCarryTheAttachmentsAndRemoveEmptiesLaterCopies) {
    TempDir dir;
    dir.write("a.txt", "alpha\n");
    dir.write("b.gif", "GIF89a");
    testing_support::Script script = {testing_support::send("220 ready\r\n"),
                                      testing_support::answer("250 hello\r\n")};
    // The greeting and the hello above occur once, so both copies have to travel over the same
    // connection. Each one takes three answered commands, the data and a final reply; the count
    // must match the 2 given to send_report.
    for (int copy = 0; copy < 2; ++copy) {
        script.push_back(testing_support::answer("250 ok\r\n"));
        script.push_back(testing_support::answer("250 ok\r\n"));
        script.push_back(testing_support::answer("354 go\r\n"));
        script.push_back(testing_support::read_data());
        script.push_back(testing_support::send("250 queued\r\n"));
    }
    testing_support::ScriptedServer server(script);

    // verbose is a global, so its old value is kept here and put back after the send.
    const int old_verbose = verbose;
    verbose = 0;
    auto owned = std::make_unique<MailSender>(MailSender::Protocol::smtp);
    MailSender* client = owned.get();
    client->options.remove_attachments = true;
    mime::add_attachment(client->attachments, dir.file("a.txt"));
    mime::add_attachment(client->attachments, dir.file("b.gif"));
    ASSERT_EQ(client->connect("127.0.0.1", server.port_text()), 1);
    std::string out;
    int result = 0;
    {
        mime_test::CoutCapture capture;
        result = send_report(*client, OutgoingMessage{"joe@example.com", "ann@example.com", "", "Files", "", false}, 2,
                             console_output());
        // The text is taken inside the block, while the capture still exists.
        out = capture.text();
    }
    verbose = old_verbose;
    // The script ends with the second "queued", so the client lets go of the connection before the
    // test waits for the server to finish.
    client->drop_connection();
    ASSERT_TRUE(server.wait()) << server.failure();
    EXPECT_EQ(result, 0);

    // Both copies list both attachments; the files went with the first copy.
    platform::FileStatus status;
    EXPECT_EQ(platform::file_status(dir.file("a.txt").c_str(), status), 0);
    EXPECT_EQ(platform::file_status(dir.file("b.gif").c_str(), status), 0);
    const std::string all = server.received();
    // Searching from one past the first match finds the second copy's start. If nothing was
    // received, npos + 1 wraps to 0 and the search fails again, so the assertion below catches
    // both cases.
    const std::size_t second = all.find("MAIL FROM", all.find("MAIL FROM") + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string first_copy = all.substr(0, second);
    const std::string second_copy = all.substr(second);
    // A lone LF in a file is written as =0A and a soft break, so that it decodes to exactly LF;
    // the CR LF after that opens the delimiter.
    EXPECT_NE(first_copy.find("filename=\"a.txt\"\r\n\r\nalpha=0A=\r\n\r\n--"), std::string::npos);
    EXPECT_NE(first_copy.find("filename=\"b.gif\"\r\n\r\nR0lGODlh\r\n\r\n--"), std::string::npos);
    // With the file gone the part keeps its headers but has no content: the delimiter's CR LF
    // comes straight after the empty line.
    EXPECT_NE(second_copy.find("filename=\"a.txt\"\r\n\r\n\r\n--"), std::string::npos);
    EXPECT_NE(second_copy.find("filename=\"b.gif\"\r\n\r\n\r\n--"), std::string::npos);

    static const std::regex report(
        "Sent ([0-9]+) bytes  \\(with 2 attachments\\) to 'ann@example\\.com' "
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-3][0-9] [0-9:]{8} [0-9]{4}\n"
        "Sent ([0-9]+) bytes  \\(with 2 attachments\\) to 'ann@example\\.com' "
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [0-3][0-9] [0-9:]{8} [0-9]{4}\n");
    std::smatch m;
    // regex_match has to cover the whole output, so any text besides the two report lines fails
    // the test. Both lines count 2 attachments, even though the second copy's were empty.
    ASSERT_TRUE(std::regex_match(out, m, report)) << out;
    // The second copy lacks the encoded contents, 11 bytes for a.txt and 10 for b.gif with their
    // line ends. Only the order is checked, not the exact difference.
    EXPECT_GT(std::stol(m[1].str()), std::stol(m[2].str()));
}

}  // namespace
