/*
 * Runs whole messages, written as lists of lines, through MimeLineDecoder and compares the
 * headers, the shown text and the collected parts with literal expectations. The tests go through
 * decode(), which creates the message, the decoder and a CollectedParts sink for one run and
 * copies the outcome into a Decoded, so no state passes from one run to the next. The order inside
 * a run is fixed: clear the message, feed lines until feed() returns 0, call finish(), then read
 * the results. Several tests decode the same lines both with and without extraction, because a
 * part's bytes and its last line end go different ways in the two modes.
 */
#include "mime/mime_line_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"

namespace {

// One extracted part in a form that compares by value: the defaulted operator== makes a test fail
// on a wrong name or type as well as on wrong data. Type is compared as an exact string, so
// "TEXT/HTML" and "text/html" differ here.
struct PartOut {
    std::string name;
    std::string type;
    std::string data;
    bool operator==(const PartOut&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print a part when a
// comparison fails. It has to stay in the namespace of PartOut for that.
std::ostream& operator<<(std::ostream& out, const PartOut& part) {
    return out << "{name=\"" << part.name << "\" type=\"" << part.type << "\" data=\"" << part.data
               << "\"}";
}

// Collects the parts as the decoder hands them over, checking that a part keeps its name and
// type from piece to piece and noting the largest piece.
class CollectedParts : public PartSink {
public:
    void part_bytes(const std::string& name, const std::string& type,
                    std::string_view bytes) override {
        // The first piece of a part creates its entry; later pieces are appended to that entry.
        // Two parts in a row with equal name and type still stay apart, since part_end() resets
        // open_ between them.
        if (!open_) parts.push_back(PartOut{name, type, ""});
        open_ = true;
        EXPECT_EQ(parts.back().name, name);
        EXPECT_EQ(parts.back().type, type);
        // The bytes are copied here, so the view has to be valid only during the call.
        parts.back().data += bytes;
        // Kept across all parts of a run, as is the count of pieces, so both figures describe the
        // whole message and not a single part.
        largest_piece = std::max(largest_piece, bytes.size());
        ++pieces;
    }
    void part_end(const std::string& name, const std::string& type) override {
        // A part that ends without having sent a byte still has to appear in the list, so its
        // entry, with empty data, is made here. The "empty" attachment case expects such an entry.
        if (!open_) parts.push_back(PartOut{name, type, ""});
        open_ = false;
        EXPECT_EQ(parts.back().name, name);
        EXPECT_EQ(parts.back().type, type);
    }

    std::vector<PartOut> parts;
    std::size_t largest_piece = 0;
    std::size_t pieces = 0;

private:
    // True from the first piece of a part until its part_end().
    bool open_ = false;
};

// Result of one decode() run. It holds copies, so it stays valid after the message, the decoder
// and the sink are gone.
struct Decoded {
    std::string text;
    bool text_cut = false;
    bool text_spilled = false;
    std::vector<PartOut> parts;
    std::size_t largest_piece = 0;
    std::size_t pieces = 0;
    std::string subject, to, sender, date, content_type;
    bool ended = false;        // the end line was seen
    // Counts the end line too: for "", "a", ".", "after" it is 3, which shows that "after" was not
    // fed.
    std::size_t lines_taken = 0;
};

// The four values are positional: raw, extract, HTML output, brief. A change to the member order
// of DecodeSwitches would silently change what these constants mean. Members not listed, such as
// text_ceiling where a test sets none, keep their defaults.
constexpr DecodeSwitches kPlain{};
constexpr DecodeSwitches kExtract{0, 1, 0, 0};
constexpr DecodeSwitches kExtractHtml{0, 1, 1, 0};
constexpr DecodeSwitches kRaw{1, 0, 0, 0};

// Feeds the lines as they come off the wire (CR LF appended) until the end line.
Decoded decode(const std::vector<std::string>& lines, DecodeSwitches switches = kPlain,
               std::size_t size_hint = 64, const char* line_end = "\r\n",
               TextSink* overflow = nullptr) {
    RetrievedMessage message;
    // The headers are read back at the end even if the message had none, so the placeholders such
    // as "[no subject]" have to be in place before the first line is fed.
    message.clear();
    Decoded out;
    CollectedParts collected;
    {
        // The inner scope destroys the decoder before the results are read. The message and the
        // sink are declared outside it because the decoder works on them until its end.
        MimeLineDecoder decoder(message, size_hint, switches, &collected, overflow);
        for (const std::string& line : lines) {
            ++out.lines_taken;
            // A return value of 0 marks the end line. The counter goes up before this call so that
            // the end line is included in lines_taken.
            if (decoder.feed(line + line_end) == 0) {
                out.ended = true;
                break;
            }
        }
        // Runs whether or not the end line came. Tests with input cut short depend on it, such as
        // the base64 part that has neither a closing boundary nor a "." line.
        decoder.finish();
    }
    // Copied by length, not up to the first NUL, so a stray NUL in the text would show up in a
    // comparison instead of hiding what follows it.
    out.text.assign(message.text(), message.text_length());
    // Checked on each run: the text also has to be usable as a C string, with a terminator just
    // past its counted length.
    EXPECT_EQ(message.text()[message.text_length()], '\0');
    out.subject = message.subject();
    out.to = message.to();
    out.sender = message.sender();
    out.date = message.date();
    out.content_type = message.content_type();
    out.text_cut = message.text_cut;
    out.text_spilled = message.text_spilled;
    out.parts = collected.parts;
    out.largest_piece = collected.largest_piece;
    out.pieces = collected.pieces;
    return out;
}

// Encodes the bytes and appends the resulting lines to the vector, behind whatever it already
// holds, so callers put the header lines in first and the boundary or end line after the call.
// getline() yields no extra empty entry for the final line feed. The encoded text is returned as
// well.
std::string base64_lines(const std::string& bytes, std::vector<std::string>& into) {
    std::ostringstream encoded;
    Base64Encoder encoder(encoded, 1);
    encoder.write(bytes.data(), bytes.size());
    encoder.finish();
    std::istringstream lines(encoded.str());
    for (std::string line; std::getline(lines, line);) into.push_back(line);
    return encoded.str();
}

// Rules the table pins down: a missing header gives its placeholder, but "Subject: " with nothing
// after it gives an empty string. Encoded words are joined as bytes before the charset is applied:
// "4oI=" is E2 82 and "rA==" is AC, neither a whole character alone, together the euro sign.
// Without an encoded word, a lone byte 80 is read as Windows-1252 and gives the same E2 82 AC. A
// decoded CR LF turns into two blanks, so a value cannot grow a second header line.
TEST(MimeHeaders, TableOfHeaderBlocks) {
    struct Case {
        const char* what;
        std::vector<std::string> header_lines;
        // Some expected strings are split into two literals because a hex escape takes in all hex
        // digits that follow: the "e" after \x9F would otherwise become part of the escape.
        std::string subject, to, sender, date, content_type;
    } cases[] = {
        {"no known header", {"X-Mailer: something", "Received: by host"},
         "[no subject]", "[unknown]", "[unknown]", "[unknown]", ""},
        {"all five", {"To: Ann <ann@example.org>", "Date: Fri, 16 Jan 1998 10:00:00 +0100",
                      "Subject: Hello there", "From: bob@example.org"},
         "Hello there", "Ann <ann@example.org>", "bob@example.org",
         "Fri, 16 Jan 1998 10:00:00 +0100", ""},
        {"letter case of the names", {"SUBJECT: Loud", "tO: t@x", "from: f@x"},
         "Loud", "t@x", "f@x", "[unknown]", ""},
        {"no blank after the colon", {"Subject:Tight", "To:t@x"},
         "Tight", "t@x", "[unknown]", "[unknown]", ""},
        {"empty value", {"Subject: "}, "", "[unknown]", "[unknown]", "[unknown]", ""},
        {"Reply-To before From", {"From: f@x", "Reply-To: r@x"},
         "[no subject]", "[unknown]", "r@x", "[unknown]", ""},
        {"the last of a repeated header", {"Subject: one", "Subject: two"},
         "two", "[unknown]", "[unknown]", "[unknown]", ""},
        {"folded value joined", {"Subject: first half", " second half"},
         "first half second half", "[unknown]", "[unknown]", "[unknown]", ""},
        {"encoded words, the blank between two dropped",
         {"Subject: =?utf-8?B?R3LDvMOfZQ==?= =?ISO-8859-1?Q?_aus_K=F6ln?=",
          "From: =?utf-8?q?Jos=C3=A9?= <jose@example.org>"},
         "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "[unknown]",
         "Jos\xC3\xA9 <jose@example.org>", "[unknown]", ""},
        {"a multibyte character split between two words",
         {"Subject: =?utf-8?B?4oI=?= =?utf-8?B?rA==?="},
         "\xE2\x82\xAC", "[unknown]", "[unknown]", "[unknown]", ""},
        {"no encoded word: malformed, unknown encoding, blank inside",
         {"Subject: =?utf-8?X?abc?= =?utf-8?Q?a b?= =?utf-8?B?"},
         "=?utf-8?X?abc?= =?utf-8?Q?a b?= =?utf-8?B?", "[unknown]", "[unknown]", "[unknown]",
         ""},
        {"line ends decoded from a word become blanks",
         {"Subject: =?utf-8?Q?one=0D=0AX-Forged:_two?="},
         "one  X-Forged: two", "[unknown]", "[unknown]", "[unknown]", ""},
        {"8-bit bytes that are not UTF-8 read as Windows-1252", {"Subject: caf\xE9 \x80"},
         "caf\xC3\xA9 \xE2\x82\xAC", "[unknown]", "[unknown]", "[unknown]", ""},
        {"content type word", {"Content-Type: text/HTML; charset=us-ascii"},
         "[no subject]", "[unknown]", "[unknown]", "[unknown]", "text/HTML"},
        {"content type without blank", {"content-type:text/plain"},
         "[no subject]", "[unknown]", "[unknown]", "[unknown]", "text/plain"},
        {"empty content type", {"Content-Type: "},
         "[no subject]", "[unknown]", "[unknown]", "[unknown]", ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = c.header_lines;
        // The table holds header lines alone; the empty line, a body and the end line are added
        // here. The same body is expected in each case, so a header line that leaked into the text
        // would fail the test.
        lines.insert(lines.end(), {"", "body", "."});
        Decoded d = decode(lines);
        EXPECT_EQ(d.subject, c.subject) << c.what;
        EXPECT_EQ(d.to, c.to) << c.what;
        EXPECT_EQ(d.sender, c.sender) << c.what;
        EXPECT_EQ(d.date, c.date) << c.what;
        EXPECT_EQ(d.content_type, c.content_type) << c.what;
        EXPECT_EQ(d.text, "body\n") << c.what;
        EXPECT_TRUE(d.ended) << c.what;
    }
}

TEST(MimeHeaders, LongHeaderValueIsKeptWhole) {
    std::string subject(3000, 's');
    // The size hint of 0 shows that the announced size puts no limit on a header value, and the To
    // line after it shows that the long value did not disturb the next header.
    Decoded d = decode({"Subject: " + subject, "To: t@x", "", "b", "."}, kPlain, 0);
    EXPECT_EQ(d.subject, subject);
    EXPECT_EQ(d.to, "t@x");
    EXPECT_EQ(d.text, "b\n");
}

// A line starting with a dot loses that one dot: "..x" becomes ".x" and ".y" becomes "y", while
// ".." becomes "." and does not end the message. A lone "." ends it even inside the header block,
// which leaves the text empty. Without an end line the text read so far is kept.
TEST(MimeBody, LinesDotsAndEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::string text;
        std::size_t lines_taken;
    } cases[] = {
        {"headers are not stored", {"Subject: s", "", "one", "", "two", "."},
         "one\n\ntwo\n", 6},
        {"dot-unstuffing", {"", "..", "..x", ".y", "."}, ".\n.x\ny\n", 5},
        {"the end line stops the message", {"", "a", ".", "after"}, "a\n", 3},
        {"end line without an empty line after the headers", {"Subject: s", "."}, "", 2},
        {"no end line", {"", "a", "b"}, "a\nb\n", 3},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.lines);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.lines_taken, c.lines_taken) << c.what;
    }
}

TEST(MimeBody, LineEndsAreNormalisedToLineFeed) {
    // The same input as with CR LF has to give the same text when the lines end in a bare LF.
    EXPECT_EQ(decode({"", "a", "b", "."}, kPlain, 64, "\n").text, "a\nb\n");
    // A CR before the line end goes with it; one inside a line stays.
    EXPECT_EQ(decode({"", "a\r", "b\rc", "."}, kPlain, 64, "\r\n").text, "a\nb\rc\n");
    // With no line end at all, one call of feed() still counts as one line: the empty string
    // closes the headers, "a" gets its line feed, and "." is not taken as text.
    EXPECT_EQ(decode({"", "a", "."}, kPlain, 64, "").text, "a\n");
}

TEST(MimeBody, MessageLongerThanAnnouncedLosesNothing) {
    std::vector<std::string> lines{"Subject: big", ""};
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        // The lines grow by about 7 bytes each, so their ends fall at ever different places
        // relative to any buffer size.
        std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 7), 'x');
        lines.push_back(line);
        expected += line + "\n";
    }
    std::string long_line(70000, 'L');  // one line far longer than any piece read
    lines.push_back(long_line);
    expected += long_line + "\n";
    lines.push_back(".");
    // The text comes to 210991 bytes, so even the largest hint is less than half of it. The result
    // must not depend on the hint.
    for (std::size_t hint : {std::size_t{0}, std::size_t{10}, std::size_t{100000}}) {
        EXPECT_EQ(decode(lines, kPlain, hint).text, expected) << hint;
    }
}

// The text is kept up to its ceiling, however it arrives; the rest is read and dropped, and a
// line at the end says so. Only a single line beyond the line limit cannot be read at all.
TEST(MimeBody, TextIsKeptUpToItsCeiling) {
    // Each plain line is 49 letters plus a line feed, 50 bytes, so 1010 is 20 whole lines and 10
    // letters of the next. All 100 lines make 5000 bytes.
    constexpr std::size_t kCeiling = 1010;
    std::vector<std::string> plain{""};
    std::string sent;
    for (int i = 0; i < 100; ++i) {
        // The letter changes from line to line, so a line lost, doubled or moved shows in the
        // comparison. No line starts with a dot, which would be unstuffed and make the text differ
        // from what was sent.
        plain.push_back(std::string(49, static_cast<char>('a' + i % 26)));
        sent += plain.back() + "\n";
    }
    plain.push_back(".");
    std::vector<std::string> encoded{"Content-Transfer-Encoding: base64", ""};
    // The same 5000 bytes as one base64 body, where the encoded lines end at other places than the
    // text lines do. The cut has to fall on the same decoded byte.
    base64_lines(sent, encoded);
    encoded.push_back(".");
    const std::string kept = sent.substr(0, kCeiling);  // the ceiling falls inside a line
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        // In the third case the ceiling equals the text size: 5000 bytes under a ceiling of 5000
        // are not cut and get no note. The limit is inclusive.
        std::size_t ceiling;
        std::string text;
    } cases[] = {
        {"lines", plain, kCeiling, kept + cut_note(kept, kCeiling)},
        {"base64 body", encoded, kCeiling, kept + cut_note(kept, kCeiling)},
        {"at the ceiling", plain, sent.size(), sent},
    };
    for (const Case& c : cases) {
        DecodeSwitches switches;
        switches.text_ceiling = c.ceiling;
        Decoded d = decode(c.lines, switches);
        EXPECT_TRUE(d.ended) << c.what;
        // A case expects a cut exactly when its expected text differs from what was sent, so the
        // table needs no separate flag.
        EXPECT_EQ(d.text_cut, c.text != sent) << c.what;
        EXPECT_EQ(d.text, c.text) << c.what;

        // A text wanted whole: what passes the ceiling goes to the overflow, byte for byte.
        struct Overflow : TextSink {
            // The object is declared inside the loop body, so the buffer starts empty for each
            // case.
            std::string bytes;
            void text_bytes(std::string_view more) override { bytes.append(more); }
        } overflow;
        // Second run of the same lines, now with an overflow sink. The flags change roles:
        // text_cut stays false because nothing is dropped, and text_spilled is set if the ceiling
        // was passed.
        d = decode(c.lines, switches, 64, "\r\n", &overflow);
        EXPECT_FALSE(d.text_cut) << c.what;
        EXPECT_EQ(d.text_spilled, c.text != sent) << c.what;
        // Comparing the two pieces joined proves that the hand-over has no gap and no overlap, and
        // that no cut note slipped in between them.
        EXPECT_EQ(d.text + overflow.bytes, sent) << c.what;
    }

    DecodeSwitches switches;
    switches.text_ceiling = kCeiling;
    // The limit counts the line end: this line with its CR LF has exactly kShortestLineLimit bytes
    // and is still read, and one more letter makes decode() throw LineTooLong. The long line that
    // passes is cut at the text ceiling like any other text.
    const std::string longest(MimeLineDecoder::kShortestLineLimit - 2, 'L');  // CR LF added
    const std::string kept_line = longest.substr(0, kCeiling);
    EXPECT_EQ(decode({"", longest, "."}, switches).text, kept_line + cut_note(kept_line, kCeiling));
    EXPECT_THROW(decode({"", longest + "L", "."}, switches), LineTooLong);
}

// "=3D" gives "=", "=E9" gives the bare byte E9, which stays as it is since no charset was
// declared, and the NUL from "=00" is dropped, so "x=00y" reads "xy". The "=" at the end of
// "joined ab=" removes that line end and the next line continues it.
TEST(MimeBody, QuotedPrintableBody) {
    Decoded d = decode({"Content-Transfer-Encoding: quoted-printable", "",
                        "a=3Db caf=E9 x=00y", "joined ab=", "cd", "hard end", "."});
    EXPECT_EQ(d.text, "a=b caf\xE9 xy\njoined abcd\nhard end\n");
}

// With "binary" first, "a=3Db" stays undecoded although a later field names quoted-printable. The
// second half swaps the order and also shows that the encoding word is matched in any letter case
// and that a comment behind it is ignored.
TEST(MimeBody, TheFirstOfTwoEncodingFieldsCounts) {
    EXPECT_EQ(decode({"Content-Transfer-Encoding: binary",
                      "Content-Transfer-Encoding: quoted-printable", "", "a=3Db", "."})
                  .text,
              "a=3Db\n");
    EXPECT_EQ(decode({"Content-Transfer-Encoding: Quoted-Printable (comment)",
                      "Content-Transfer-Encoding: binary", "", "a=3Db", "."})
                  .text,
              "a=b\n");
}

// The first line decodes to "Hello," and the second to " world!" with a line feed. That line feed
// comes from the data; the breaks between encoded lines add nothing, and the text is not given a
// second line end.
TEST(MimeBody, Base64BodyOutsideMultipartIsDecodedIntoText) {
    Decoded d = decode({"Subject: b", "Content-Transfer-Encoding: base64", "",
                        "SGVsbG8s", "IHdvcmxkIQo=", "."});
    EXPECT_EQ(d.text, "Hello, world!\n");
    EXPECT_TRUE(d.parts.empty());
}

// A mixed message: preamble, a 7bit text part, a part without encoding line, a base64
// attachment named in its Content-Type line, a quoted-printable part named by its disposition.
const std::vector<std::string> kMixed = {
    "From: f@x",
    "Subject: with attachments",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"XyZ\"",
    "",
    "This is a multi-part message in MIME format.",
    "--XyZ",
    "Content-Type: text/plain; charset=us-ascii",
    "Content-Transfer-Encoding: 7bit",
    "",
    "Hello Ann,",
    "..see the file.",
    "--XyZ",
    "Content-Type: text/plain",
    "",
    "no encoding line",
    "--XyZ",
    "Content-Type: application/octet-stream; name=\"report.bin\"",
    "Content-Transfer-Encoding: base64",
    "Content-Disposition: attachment; filename=\"other.bin\"",
    "",
    "AAH+UEsg",
    "YmluYXJ5DQo=",
    "--XyZ",
    "Content-Type: text/plain",
    "Content-Disposition: attachment; filename=notes.txt",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "caf=E9 soft=",
    "ly",
    "--XyZ--",
    "epilogue",
    ".",
};

// A text part without a name is shown, while a named one becomes a note even though its type is
// text/plain, as with notes.txt. Where both header fields carry a name, the one in
// Content-Disposition wins: other.bin, not report.bin.
TEST(MimeMultipart, MixedWithoutExtractShowsTextsAndNamesAttachments) {
    Decoded d = decode(kMixed);
    EXPECT_EQ(d.text,
              "Hello Ann,\n.see the file.\n"
              "no encoding line\n"
              "[Attachment not extracted: other.bin (application/octet-stream)]\n"
              "[Attachment not extracted: notes.txt (text/plain)]\n");
    EXPECT_TRUE(d.parts.empty());
    EXPECT_EQ(d.subject, "with attachments");
    // The type reported is that of a text part inside, not the multipart/mixed of the message's
    // own header.
    EXPECT_EQ(d.content_type, "text/plain");
}

TEST(MimeMultipart, MixedWithExtractCollectsEveryPart) {
    Decoded d = decode(kMixed, kExtract);
    EXPECT_EQ(d.text, "");  // preamble and epilogue belong to no part
    // The line end before a boundary is not part of the data, so "Hello Ann," and its second line
    // end without a line feed. The binary part is 6 plus 8 decoded bytes and keeps its CR LF; the
    // explicit length 14 is needed because the literal starts with a NUL. The soft break joins
    // "soft" and "ly".
    std::vector<PartOut> expected = {
        {"", "text/plain", "Hello Ann,\n.see the file."},
        {"", "text/plain", "no encoding line"},
        {"other.bin", "application/octet-stream", std::string("\x00\x01\xFEPK binary\r\n", 14)},
        {"notes.txt", "text/plain", "caf\xE9 softly"},
    };
    EXPECT_EQ(d.parts, expected);
}

// Names reach the sink unchanged, directory parts and drive letters included, so a sink cannot
// take what it gets for a bare file name. Backslashes inside the quotes stand for themselves and
// do not escape the next character. The 2000-letter name is decoded with a size hint of 0.
TEST(MimeMultipart, AttachmentNamesAreKeptAsGiven) {
    std::string long_name(2000, 'n');
    for (std::string name :
         {long_name, std::string("..\\..\\evil.exe"), std::string("/etc/x y"), std::string("C:\\a\\b.doc")}) {
        Decoded d = decode({"Content-Type: multipart/mixed; boundary=b", "", "--b",
                            "Content-Type: text/plain; name=\"" + name + "\"",
                            "Content-Transfer-Encoding: 8bit", "", "x", "--b--", "."},
                           kExtract, 0);
        ASSERT_EQ(d.parts.size(), 1u);
        EXPECT_EQ(d.parts[0].name, name);
        EXPECT_EQ(d.parts[0].data, "x");
    }
}

TEST(MimeMultipart, PartLargerThanAnnouncedLosesNothing) {
    std::string bytes;
    // The values run through 0 to 250 and repeat after 251 bytes. As 251 is prime, the pattern
    // does not line up with the usual block sizes, so a block dropped or doubled changes the
    // result.
    for (std::size_t i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7919 % 251);
    std::vector<std::string> lines = {"Content-Type: multipart/mixed; boundary=\"=_q=\"", "",
                                      "--=_q=", "Content-Type: image/png; name=p.png",
                                      "Content-Transfer-Encoding: base64", ""};
    base64_lines(bytes, lines);
    // The 5000 letters end in a soft break, so they and "end" form one line. The boundary "=_q="
    // both starts and ends in "=", which puts it next to quoted-printable text it could be
    // mistaken for.
    lines.insert(lines.end(), {"--=_q=", "Content-Type: text/plain",
                               "Content-Transfer-Encoding: quoted-printable", "",
                               std::string(5000, 'q') + "=", "end", "--=_q=--", "."});
    // The same lines are decoded with a size hint of 100, far below both parts. Shown as text, the
    // image leaves just its note and the text part gains a final line feed; extracted, it has
    // none.
    for (DecodeSwitches switches : {kPlain, kExtract}) {
        Decoded d = decode(lines, switches, 100);
        if (switches.extract) {
            ASSERT_EQ(d.parts.size(), 2u);
            EXPECT_EQ(d.parts[0].name, "p.png");
            // EXPECT_TRUE around the comparison keeps a failure from printing 300000 bytes of
            // binary data.
            EXPECT_TRUE(d.parts[0].data == bytes);
            EXPECT_EQ(d.parts[1].data, std::string(5000, 'q') + "end");
            EXPECT_EQ(d.text, "");
        } else {
            EXPECT_EQ(d.text, "[Attachment not extracted: p.png (image/png)]\n" +
                                  std::string(5000, 'q') + "end\n");
        }
    }
}

// A large part never waits whole in the decoder: it reaches the sink in pieces of bounded size,
// the bytes joined again equal to what was sent (the line end before the boundary left out).
TEST(MimeMultipart, LargePartsReachTheSinkInBoundedPieces) {
    std::string bytes;
    for (std::size_t i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7919 % 251);
    std::string text_lines;
    std::vector<std::string> lines = {"Content-Type: multipart/mixed; boundary=b", "", "--b",
                                      "Content-Type: image/png; name=p.png",
                                      "Content-Transfer-Encoding: base64", ""};
    base64_lines(bytes, lines);
    lines.insert(lines.end(), {"--b", "Content-Type: text/plain; name=t.txt",
                               "Content-Transfer-Encoding: 8bit", ""});
    for (int i = 0; i < 5000; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(60, 'x');
        lines.push_back(line);
        text_lines += line + "\n";
    }
    // The last line feed goes with the boundary line that follows, so it is not expected in the
    // extracted part.
    text_lines.pop_back();
    lines.insert(lines.end(), {"--b--", "."});
    Decoded d = decode(lines, kExtract);
    ASSERT_EQ(d.parts.size(), 2u);
    EXPECT_TRUE(d.parts[0].data == bytes);
    EXPECT_TRUE(d.parts[1].data == text_lines);
    // The count covers both parts together, close to 650000 bytes. It guards against a decoder
    // that gathers a part and hands it over at once, which the comparison of the data alone would
    // not notice.
    EXPECT_GT(d.pieces, 8u);
    EXPECT_LE(d.largest_piece, 2 * MimeLineDecoder::kPartPiece);
}

// The line end before a boundary line belongs to the boundary: a text attachment comes back
// with the bytes that were sent (line ends as LF), whether a next part or the closing line
// follows it.
TEST(MimeMultipart, TextAttachmentComesBackAsSent) {
    const struct {
        const char* what;
        std::string sent;  // the attachment's bytes as they go on the wire
        std::string kept;
    } cases[] = {
        {"final line end", "abc\r\n", "abc\n"},
        {"no final line end", "abc", "abc"},
        {"empty", "", ""},
        {"several lines", "a\r\nb\r\n", "a\nb\n"},
        {"ending in an empty line", "abc\r\n\r\n", "abc\n\n"},
    };
    for (const auto& c : cases) {
        // Both followers are tried: another part, which brings its own headers and the closing
        // line, and the closing line alone.
        const char* next_part = "--b\r\nContent-Type: text/plain\r\n\r\nnext\r\n--b--";
        for (const char* after : {next_part, "--b--"}) {
            // Header lines, then the part as the writer sends it: its bytes, CR LF, boundary.
            std::vector<std::string> lines = {"Content-Type: multipart/mixed; boundary=\"b\"", "",
                                              "--b", "Content-Type: text/plain; name=\"t.txt\"",
                                              "Content-Transfer-Encoding: 7bit", ""};
            // The CR LF added here belongs to the boundary. For "abc" with its own CR LF the wire
            // splits into "abc", "" and the boundary line, and the part must keep "abc" with one
            // line feed. For "abc" alone there is no empty line and no line feed is kept.
            std::string wire = c.sent + "\r\n" + after;
            for (std::size_t start = 0;;) {
                std::size_t end = wire.find("\r\n", start);
                // At the last line end is npos, so the count is far too large and substr() stops
                // at the end of the string. That is why the break comes after the push, not before
                // it.
                lines.push_back(wire.substr(start, end - start));
                if (end == std::string::npos) break;
                start = end + 2;
            }
            lines.push_back(".");
            Decoded d = decode(lines, kExtract);
            // Must be an ASSERT: the next check reads parts[0]. Only that first part is compared,
            // as the variant with a following part yields a second one.
            ASSERT_FALSE(d.parts.empty()) << c.what;
            EXPECT_EQ(d.parts[0], (PartOut{"t.txt", "text/plain", c.kept}))
                << c.what << " / " << after;
        }
    }
}

TEST(MimeMultipart, QuotedPrintablePartEndingInASoftBreakKeepsItsLastByte) {
    // "=0A" is a real line feed of the data; the soft break after it ends no line of its own.
    Decoded d = decode({"Content-Type: multipart/mixed; boundary=\"b\"", "", "--b",
                        "Content-Type: text/plain; name=\"t.txt\"",
                        "Content-Transfer-Encoding: quoted-printable", "", "abc=0A=", "--b--", "."},
                       kExtract);
    ASSERT_FALSE(d.parts.empty());
    // The soft break has already used up the line end before the boundary. Dropping one more line
    // feed here would take the decoded "=0A" and leave "abc".
    EXPECT_EQ(d.parts[0], (PartOut{"t.txt", "text/plain", "abc\n"}));
}

TEST(MimeMultipart, BoundaryEndingInEqualsAfterQuotedPrintable) {
    // The separator line ends in "=": it is a boundary line, not a soft line break.
    Decoded d = decode({"Content-Type: multipart/mixed; boundary==_b=", "", "--=_b=",
                        "Content-Transfer-Encoding: quoted-printable", "", "one=", "two",
                        "--=_b=", "", "three", "--=_b=--", "."});
    // The boundary is given without quotes, so its value is everything after the first "=", that
    // is "=_b=". The second part has no header lines at all and is shown as text.
    EXPECT_EQ(d.text, "onetwo\nthree\n");
}

// A brief listing that collects parts, cut off after a declaration with an empty boundary: the
// part that opens has no byte and no storage, and closing it reads none (the sanitizer build
// stops at a move from storage never made).
TEST(MimeMultipart, PartWithoutStorageClosesCleanly) {
    // Extraction and brief listing together. The input is a single header line, without an empty
    // line, a body or an end line.
    const DecodeSwitches brief_extract{0, 1, 0, 1};
    const Decoded d = decode({"Content-Type: multipart/alternative; boundary="}, brief_extract);
    EXPECT_FALSE(d.ended);
    // The loop accepts a run that yields no part as well as one that yields an empty part; what it
    // rules out is data that was never sent.
    for (const PartOut& part : d.parts) EXPECT_EQ(part.data, "");
}

TEST(MimeMultipart, Base64PartCutShortIsKept) {
    Decoded d = decode({"Content-Type: multipart/mixed; boundary=b", "", "--b",
                        "Content-Type: text/plain; name=h.txt", "Content-Transfer-Encoding: base64",
                        "", "SGVsbG8sIHdvcmxkIQo="},
                       kExtract);
    // There is neither a closing boundary nor an end line, so the part is closed through finish().
    // Its line feed is the last byte of the encoded data and has to survive.
    EXPECT_EQ(d.parts, (std::vector<PartOut>{{"h.txt", "text/plain", "Hello, world!\n"}}));
}

// The same content in two forms, the plain one first. The second type is written in capitals to
// show that matching ignores letter case while the sink gets the type as it was written.
const std::vector<std::string> kAlternative = {
    "Subject: alt",
    "Content-Type: multipart/alternative; boundary=\"alt-1\"",
    "",
    "preamble",
    "--alt-1",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Transfer-Encoding: 7bit",
    "",
    "plain words",
    "--alt-1",
    "Content-Type: TEXT/HTML; charset=utf-8",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "<p>html =3D words</p>",
    "--alt-1--",
    ".",
};

// One alternative is chosen by the output wanted, not by its place, and the same choice holds for
// extraction: the other form is not delivered as a part either. The shown text ends in a line
// feed, the extracted one does not.
TEST(MimeMultipart, AlternativeKeepsTheOneSuitedToTheOutput) {
    struct Case {
        const char* what;
        DecodeSwitches switches;
        std::string text;
        std::vector<PartOut> parts;
    } cases[] = {
        {"plain output", kPlain, "plain words\n", {}},
        {"html output", DecodeSwitches{0, 0, 1, 0}, "<p>html = words</p>\n", {}},
        {"plain output, parts", kExtract, "", {{"", "text/plain", "plain words"}}},
        {"html output, parts", kExtractHtml, "", {{"", "TEXT/HTML", "<p>html = words</p>"}}},
    };
    for (const Case& c : cases) {
        Decoded d = decode(kAlternative, c.switches);
        EXPECT_EQ(d.text, c.text) << c.what;
        EXPECT_EQ(d.parts, c.parts) << c.what;
    }
}

TEST(MimeMultipart, NestedMultipartsKeepTheirBoundaries) {
    std::vector<std::string> lines = {
        "Content-Type: multipart/mixed; boundary=outer",
        "",
        "--outer",
        "Content-Type: multipart/alternative; boundary=inner",
        "",
        "--inner",
        "Content-Type: text/plain",
        "Content-Transfer-Encoding: 7bit",
        "",
        "plain",
        "--inner",
        "Content-Type: text/html",
        "Content-Transfer-Encoding: 7bit",
        "",
        "<b>html</b>",
        "--inner--",
        "",
        "--outer",
        "Content-Type: application/zip; name=a.zip",
        "Content-Transfer-Encoding: base64",
        "",
        "UEs=",
        "--outer--",
        ".",
    };
    Decoded plain = decode(lines);
    // The inner multipart counts as one item of the outer one, so its HTML form disappears. The
    // empty line between "--inner--" and "--outer" belongs to neither part and must leave no blank
    // line in the text.
    EXPECT_EQ(plain.text, "plain\n[Attachment not extracted: a.zip (application/zip)]\n");
    Decoded extracted = decode(lines, kExtract);
    EXPECT_EQ(extracted.text, "");
    EXPECT_EQ(extracted.parts, (std::vector<PartOut>{{"", "text/plain", "plain"},
                                                     {"a.zip", "application/zip", "PK"}}));
}

TEST(MimeModes, RawKeepsTheMessageAsReceived) {
    std::vector<std::string> lines = kMixed;
    // Put in just before the end line, so that it is still read as part of the message.
    lines.insert(lines.end() - 1, "..two dots");
    // Raw is combined with extract on purpose: raw wins, and no part is delivered.
    Decoded d = decode(lines, DecodeSwitches{1, 1, 0, 0});
    std::string expected;
    // The expected text holds the lines as fed, with the doubled dot and the end line itself.
    // Header fields such as the subject are still read in this mode, but the content type stays
    // empty.
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(d.text, expected);
    EXPECT_TRUE(d.parts.empty());
    EXPECT_EQ(d.subject, "with attachments");
    EXPECT_EQ(d.sender, "f@x");
    EXPECT_EQ(d.content_type, "");
    EXPECT_EQ(decode({"Subject: s", "Content-Transfer-Encoding: base64", "", "SGk=", "."}, kRaw).text,
              "Subject: s\nContent-Transfer-Encoding: base64\n\nSGk=\n.\n");
}

// The header block of a part or of a message carried inside is that part's own: its Subject
// or From never replaces the message's.
TEST(MimeModes, PartHeadersNeverReplaceTheMessageHeaders) {
    // Runs once as plain text and once with extraction plus brief listing. The second mode must
    // still hand over the bodies of the parts.
    for (DecodeSwitches switches : {kPlain, DecodeSwitches{0, 1, 0, 1}}) {
        Decoded d = decode({"Subject: s", "From: f@x", "Content-Type: multipart/mixed; boundary=b",
                            "", "pre", "--b", "Content-Type: text/plain", "Subject: inner", "",
                            "body", "--b", "Content-Type: message/rfc822", "",
                            "From: inner@x", "Subject: carried", "", "inner body", "--b--", "."},
                           switches);
        EXPECT_EQ(d.subject, "s");
        EXPECT_EQ(d.sender, "f@x");
        if (switches.extract) {
            // The message/rfc822 part is opened up: what arrives is its body as text/plain,
            // without the carried From and Subject lines.
            EXPECT_EQ(d.parts, (std::vector<PartOut>{{"", "text/plain", "body"},
                                                     {"", "text/plain", "inner body"}}));
        } else {
            EXPECT_EQ(d.text, "body\ninner body\n");
        }
    }
}

}  // namespace

namespace {

// Messages as mail clients and servers write them, each with the parts a reader must find.
TEST(MimeStructure, TableOfRealWorldShapes) {
    // A few rules the table fixes. An unnamed attachment gets a name from its position and type:
    // the image is the second part, hence part2.png. In "Ee%51" the escape is "Q", so the boundary
    // is "EeQ". In the section name, "%C3%A9t%C3%A9" is decoded as UTF-8 and ".txt" is appended as
    // it stands. Base64 stops at its padding, so the lines after "PGh0bWw+Cg==" add nothing. In
    // the NUL case the bytes after "caf" are E9 00 61 0D 0A 62; the NUL goes and CR LF becomes a
    // line feed.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        // An empty name marks a text that belongs to the message rather than a file; attachments
        // without a name get a generated one. Empty for an external body, which has nothing to
        // extract.
        std::vector<PartOut> parts;  // with -extract
        // Here an unnamed attachment is noted by its type alone, without the name generated for
        // extraction.
        std::string text;            // without
    } cases[] = {
        {"boundary and name on folded lines",
         {"Content-Type: multipart/mixed;", "\tboundary=\"==folded==\"", "", "--==folded==",
          "Content-Type: application/pdf;", " name=\"r.pdf\"", "Content-Transfer-Encoding: base64",
          "", "JVBERg==", "--==folded==--"},
         {{"r.pdf", "application/pdf", "%PDF"}},
         "[Attachment not extracted: r.pdf (application/pdf)]\n"},
        {"related, signed and unknown subtypes read as mixed",
         {"Content-Type: multipart/signed; boundary=s; protocol=x", "", "--s",
          "Content-Type: multipart/related; boundary=r", "", "--r", "Content-Type: text/plain", "",
          "hi", "--r", "Content-Type: image/png", "Content-ID: <i>", "Content-Transfer-Encoding: base64",
          "", "iVBO", "--r--", "--s", "Content-Type: application/x-unknown-sig", "", "SIG",
          "--s--"},
         {{"", "text/plain", "hi"}, {"part2.png", "image/png", "\x89PN"},
          {"part3.bin", "application/x-unknown-sig", "SIG"}},
         "hi\n[Attachment not extracted: image/png]\n"
         "[Attachment not extracted: application/x-unknown-sig]\n"},
        {"an outer boundary closes the inner multipart",
         {"Content-Type: multipart/mixed; boundary=\"b1\"", "", "--b1",
          "Content-Type: multipart/alternative; boundary=\"b1.1\"", "", "--b1.1", "", "plain",
          "--b1", "Content-Type: text/plain; name=t.txt", "", "file", "--b1--"},
         {{"", "text/plain", "plain"}, {"t.txt", "text/plain", "file"}},
         "plain\n[Attachment not extracted: t.txt (text/plain)]\n"},
        {"filename in two RFC 2231 sections with a charset, over a plain name",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: application/octet-stream; name=\"fallback.bin\"",
          "Content-Disposition: attachment;", " filename*0*=utf-8''%C3%A9t%C3%A9;",
          " filename*1=\".txt\"", "", "x", "--b--"},
         {{"\xC3\xA9t\xC3\xA9.txt", "application/octet-stream", "x"}},
         "[Attachment not extracted: \xC3\xA9t\xC3\xA9.txt (application/octet-stream)]\n"},
        {"disposition filename first, an empty name does not count",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: image/gif; name=\"\"", "Content-Disposition: inline; filename=a.gif",
          "Content-Transfer-Encoding: base64", "", "R0lG", "--b--"},
         {{"a.gif", "image/gif", "GIF"}},
         "[Attachment not extracted: a.gif (image/gif)]\n"},
        {"an encoded-word name",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: text/plain; name=\"=?utf-8?B?w6kudHh0?=\"", "", "x", "--b--"},
         {{"\xC3\xA9.txt", "text/plain", "x"}},
         "[Attachment not extracted: \xC3\xA9.txt (text/plain)]\n"},
        {"a message that is itself the file",
         {"Subject: scan", "Content-Type: application/pdf; name=scan.pdf",
          "Content-Transfer-Encoding: base64", "", "JVBERg=="},
         {{"scan.pdf", "application/pdf", "%PDF"}},
         "[Attachment not extracted: scan.pdf (application/pdf)]\n"},
        {"a digest: its parts are messages",
         {"Content-Type: multipart/digest; boundary=d", "", "--d", "", "Subject: one", "",
          "first", "--d", "", "Subject: two", "", "second", "--d--"},
         {{"", "text/plain", "first"}, {"", "text/plain", "second"}},
         "first\nsecond\n"},
        {"a text after one alternative is shown as well",
         {"Content-Type: multipart/mixed; boundary=m", "", "--m",
          "Content-Type: multipart/alternative; boundary=a", "", "--a", "", "one", "--a",
          "Content-Type: text/html", "", "<p>one</p>", "--a--", "--m", "Content-Type: text/html",
          "", "<p>two</p>", "--m--"},
         {{"", "text/plain", "one"}, {"", "text/html", "<p>two</p>"}},
         "one\n<p>two</p>\n"},
        {"an alternative with HTML alone shows it in plain output too",
         {"Content-Type: multipart/alternative; boundary=a", "", "--a",
          "Content-Type: text/html", "", "<p>only</p>", "--a--"},
         {{"", "text/html", "<p>only</p>"}},
         "<p>only</p>\n"},
        {"boundary that starts another: no prefix match",
         {"Content-Type: multipart/mixed; boundary=ab", "", "--ab", "", "--abc is text",
          "--ab --", "--ab--"},
         {{"", "text/plain", "--abc is text\n--ab --"}},
         "--abc is text\n--ab --\n"},
        {"a line that is no header line starts the body",
         {"Subject: s", "no colon here, so the body", "Content-Type: x/y is text now"},
         {}, "no colon here, so the body\nContent-Type: x/y is text now\n"},
        {"padding ends base64 data; what follows up to the boundary is not the file",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: text/html; name=t.html", "Content-Transfer-Encoding: base64", "",
          "PGh0bWw+Cg==", "", "--b-->", "Potentially malicious content"},
         {{"t.html", "text/html", "<html>\n"}},
         "[Attachment not extracted: t.html (text/html)]\n"},
        {"boundary and charset in the extended form",
         {"Content-Type: multipart/signed;", " boundary*=\"us-ascii''Ee%51\"", "", "--EeQ",
          "Content-Type: text/plain; charset*=iso-8859-1''iso-8859-1",
          "Content-Transfer-Encoding: quoted-printable", "", "=E9", "--EeQ--"},
         {{"", "text/plain", "\xC3\xA9"}}, "\xC3\xA9\n"},
        {"an external body is noted, never extracted",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: message/external-body; name=\"d.txt\"; access-type=anon-ftp", "",
          "Content-Type: text/plain", "", "--b--"},
         {}, "[Attachment not extracted: d.txt (message/external-body)]\n"},
        {"charset converted, NULs of a binary-looking text dropped",
         {"Content-Type: multipart/mixed; boundary=b", "", "--b",
          "Content-Type: text/plain; charset=iso-8859-1", "Content-Transfer-Encoding: base64",
          "", "Y2Fm6QBhDQpi", "--b--"},
         {{"", "text/plain", "caf\xC3\xA9" "a\nb"}},
         "caf\xC3\xA9" "a\nb\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = c.lines;
        // The table leaves out the end line, so it is added once here for all cases.
        lines.push_back(".");
        Decoded extracted = decode(lines, kExtract);
        EXPECT_EQ(extracted.parts, c.parts) << c.what;
        // A second, independent run over the same lines, now without extraction. Both expectations
        // are checked for each shape, so a change to the choice or naming of parts has to fit both
        // modes.
        Decoded shown = decode(lines);
        EXPECT_EQ(shown.text, c.text) << c.what;
        EXPECT_TRUE(shown.parts.empty()) << c.what;
    }
}

// Nesting as deep as anyone likes costs a frame per level, up to a bound; what lies deeper is
// handed on as one part instead of being parsed.
TEST(MimeStructure, DeepNestingIsBounded) {
    std::vector<std::string> lines;
    // Ten levels past the bound, so the test still goes beyond it if kMaxDepth changes.
    const std::size_t depth = MimeLineDecoder::kMaxDepth + 10;
    for (std::size_t i = 0; i < depth; ++i) {
        // The level number makes each boundary different. Boundaries are compared as whole lines,
        // so "--b1" is not taken for the start of "--b10".
        lines.push_back("Content-Type: multipart/mixed; boundary=b" + std::to_string(i));
        lines.push_back("");
        lines.push_back("--b" + std::to_string(i));
    }
    // The empty line ends the innermost header block. No level is closed, so the end of the
    // message has to close them all.
    lines.insert(lines.end(), {"", "deep text", "."});
    Decoded d = decode(lines, kExtract);
    ASSERT_EQ(d.parts.size(), 1u);
    EXPECT_EQ(d.parts[0].type, "multipart/mixed");
    // Searched for and not compared as a whole, because the data also holds the header and
    // boundary lines of the levels that were not parsed.
    EXPECT_NE(d.parts[0].data.find("deep text"), std::string::npos);
}

}  // namespace

namespace {

// Texts held back in case no better alternative comes are held in all alternatives together up
// to the text ceiling, however deep the nesting.
TEST(MimeStructure, TextsHeldBackShareTheCeiling) {
    std::vector<std::string> lines;
    // Ten alternatives inside each other, so the one HTML text at the bottom is a candidate at
    // every level at once.
    for (int i = 0; i < 10; ++i) {
        lines.insert(lines.end(), {"Content-Type: multipart/alternative; boundary=a" +
                                       std::to_string(i),
                                   "", "--a" + std::to_string(i)});
    }
    // Plain output would prefer text/plain, so the HTML is held back until it is clear that
    // nothing better follows. At 300 letters it is three times the ceiling set below.
    lines.insert(lines.end(), {"Content-Type: text/html", "", std::string(300, 'h'), "."});
    DecodeSwitches switches;
    switches.text_ceiling = 100;
    Decoded d = decode(lines, switches);
    const std::string kept(100, 'h');
    // The first 100 letters and a single note are expected. Passing the held text up through ten
    // levels must neither repeat the note nor cut the text again.
    EXPECT_EQ(d.text, kept + cut_note(kept, 100));
}

}  // namespace
