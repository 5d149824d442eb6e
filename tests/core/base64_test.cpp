/*
 * Checks the streaming base64 converters against literal texts and, for megabytes of random bytes,
 * against Python's base64 module. The helpers encode and decode run one converter over a whole
 * input, either in a single write or byte by byte through put, so the case tables can demand the
 * same result from both routes. Bytes go in through put or write, finish flushes an incomplete
 * group, and the result is read from the string stream the converter was built on. Because a
 * converter holds a partial group between calls, several tests cut their input at awkward places.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using testing_support::TempDir;

std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// With line_breaks 1 the text is cut by CR LF after each 72 characters; with 0 the only CR LF is
// the one finish puts at the end.
std::string encode(const std::string& input, int line_breaks, bool bulk) {
    std::ostringstream out;
    Base64Encoder encoder(out, line_breaks);
    if (bulk) {
        encoder.write(input.data(), input.size());
    } else {
        for (char c : input) encoder.put(c);
    }
    encoder.finish();
    return out.str();
}

// With finish false an incomplete last group stays inside the decoder, so the result shows only
// what has already gone out.
std::string decode(const std::string& input, bool bulk, bool finish = true) {
    std::ostringstream out;
    Base64Decoder decoder(out);
    if (bulk) {
        decoder.write(input.data(), input.size());
    } else {
        for (char c : input) decoder.put(c);
    }
    if (finish) decoder.finish();
    return out.str();
}

TEST(Base64Encoder, EncodesGroupsPaddingAndLineBreaks) {
    struct Case {
        std::string input;
        int line_breaks;
        std::string expected;
    };
    // 54 bytes make 18 groups of 4 characters, which is exactly one full line of 72, here with its
    // break.
    const std::string line = repeat("YWFh", 18) + "\r\n";  // 54 times 'a'
    // Empty input gives no text at all, not even a line end. "Many" shows a whole group plus one
    // byte: "Man" gives "TWFu", then 'y' (0x79) splits into 30 and 16, "eQ", and is padded to
    // "eQ==". The zero bytes need the explicit length, since a string built from the bare literal
    // would stop at the first one.
    const std::vector<Case> cases = {
        {"", 1, ""},
        {"", 0, ""},
        {"M", 1, "TQ==\r\n"},
        {"Ma", 1, "TWE=\r\n"},
        {"Man", 1, "TWFu\r\n"},
        {"Man", 0, "TWFu\r\n"},
        {"Many", 0, "TWFueQ==\r\n"},
        {"Many hands", 1, "TWFueSBoYW5kcw==\r\n"},
        {std::string("\0\0\0\0", 4), 1, "AAAAAA==\r\n"},
        {"\xFF\xFF\xFF", 1, "////\r\n"},
        {"\xFB\xEF\xBE", 1, "++++\r\n"},
        {"\xFF\xFE", 1, "//4=\r\n"},
        {std::string(53, 'a'), 1, repeat("YWFh", 17) + "YWE=\r\n"},
        {std::string(54, 'a'), 1, line},  // finish adds nothing to a full line
        {std::string(55, 'a'), 1, line + "YQ==\r\n"},
        {std::string(56, 'a'), 1, line + "YWE=\r\n"},
        {std::string(108, 'a'), 1, line + line},
        {std::string(109, 'a'), 1, line + line + "YQ==\r\n"},
        {std::string(55, 'a'), 0, repeat("YWFh", 18) + "YQ==\r\n"},
        {std::string(300, 'a'), 0, repeat("YWFh", 100) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.input.size()) + " line_breaks " +
                     std::to_string(c.line_breaks));
        EXPECT_EQ(encode(c.input, c.line_breaks, false), c.expected);
        EXPECT_EQ(encode(c.input, c.line_breaks, true), c.expected);
    }
}

TEST(Base64Encoder, FinishEndsOneOutputAndTheEncoderStartsAfresh) {
    std::ostringstream out;
    Base64Encoder encoder(out, 1);
    // Two bytes leave a group incomplete, so finish has to pad it to "TWE=" before it ends the
    // line.
    encoder.write("Ma", 2);
    encoder.finish();
    encoder.finish();  // nothing pending, nothing on the line
    // One byte through put and two through write form a single group, so both routes must share
    // the same pending bytes.
    encoder.put('M');
    encoder.write("an", 2);
    encoder.finish();
    EXPECT_EQ(out.str(), "TWE=\r\nTWFu\r\n");
    EXPECT_EQ(encoder.pending, 0);
    EXPECT_EQ(encoder.line_length, 0);
}

TEST(Base64Encoder, ALineInProgressCarriesAcrossWrites) {
    // 60 bytes in two pieces cut anywhere: the line break always falls after the 54th byte.
    const std::string expected = repeat("YWFh", 18) + "\r\n" + repeat("YWFh", 2) + "\r\n";
    // Cuts 0 and 60 make one of the two writes empty, cut 54 falls right on the line break, and
    // cuts that are not a multiple of 3 split a group between the writes.
    for (std::size_t cut = 0; cut <= 60; ++cut) {
        std::ostringstream out;
        Base64Encoder encoder(out, 1);
        const std::string input(60, 'a');
        encoder.write(input.data(), cut);
        encoder.write(input.data() + cut, input.size() - cut);
        encoder.finish();
        EXPECT_EQ(out.str(), expected) << "cut at " << cut;
    }
}

TEST(Base64Decoder, DecodesSkipsForeignCharactersAndFinishesPartialGroups) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Four characters of 6 bits make three bytes, and '=' is skipped like any foreign character.
    // So "TQ==TQ==" is the values 19, 16, 19, 16, whose 24 bits read 4D 04 D0. In "TWFuT" the lone
    // last T is 19, and 19 shifted left by 2 is 76, 'L'.
    const std::vector<Case> cases = {
        {"", ""},
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TW\r\nFu", "Man"},
        {"  T W\tF u\n", "Man"},
        {"TWFu\xC3\xA9-_*.TWFu", "ManMan"},  // bytes above 127 and foreign marks are skipped
        {"////", "\xFF\xFF\xFF"},
        {"++++", "\xFB\xEF\xBE"},
        {"TWFueSBoYW5kcw==", "Many hands"},
        // Padding does not end a group: the values run on into the next group.
        {"TQ==TQ==", std::string("M\x04\xD0", 3)},
        {"TWE=TWE=", std::string("Ma\x13", 3) + "X"},
        {"=T=W=F=u=", "Man"},
        // A lone leftover value still gives a byte: the value shifted left by 2.
        {"TWFuT", "ManL"},
        {"/", "\xFC"},
        {"TWF", "Ma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(decode(c.input, false), c.expected);
        EXPECT_EQ(decode(c.input, true), c.expected);
    }
}

TEST(Base64Decoder, WholeGroupsGoOutAtOnceAndLeftoversWaitForFinish) {
    EXPECT_EQ(decode("TWFuTW", true, false), "Man");
    std::ostringstream out;
    Base64Decoder decoder(out);
    decoder.write("TW", 2);
    // Three values are still no whole group, so nothing may appear in the output yet.
    decoder.put('F');
    EXPECT_EQ(out.str(), "");
    // The 'u' completes "TWFu", and the two values after it wait until finish turns them into one
    // byte, 'M'.
    decoder.write("uTW", 3);
    EXPECT_EQ(out.str(), "Man");
    decoder.finish();
    EXPECT_EQ(out.str(), "ManM");
    decoder.finish();  // nothing left
    // Had finish kept old values, this group would be decoded out of step and not read "Man".
    decoder.write("TWFu", 4);
    EXPECT_EQ(out.str(), "ManMMan");
}

// Feeds `data` in pieces of awkward sizes (empty ones, single characters through put, and
// runs longer than the converters' internal chunk).
template <typename Converter>
void feed_in_pieces(Converter& converter, const std::string& data, std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> small(0, 300);
    std::uniform_int_distribution<std::size_t> large(0, 90000);
    std::size_t at = 0;
    while (at < data.size()) {
        const std::size_t wanted = random() % 2 == 0 ? small(random) : large(random);
        // A draw of 0 gives an empty write that leaves the position where it is, and the loop
        // simply draws again.
        std::size_t n = std::min(wanted, data.size() - at);
        // Lengths 1, 8, 15 and so on are replaced by a single put, so n is set to 1 to advance by
        // what was really consumed.
        if (n % 7 == 1) {
            converter.put(data[at]);
            n = 1;
        } else {
            converter.write(data.data() + at, n);
        }
        at += n;
    }
}

// The script finds its directory in argv[1] and must leave its result there in "out". A helper
// that returns a value cannot use ASSERT macros, so a failed run is only recorded here and the
// caller checks for an empty result.
std::string run_python(const TempDir& dir, const std::string& script) {
    dir.write("check.py", script);
    const std::string command = std::string(ZENMAR_PYTHON) + " " + dir.file("check.py") + " " +
                                dir.path();
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir.read("out");
}

TEST(Base64RoundTrip, MegabytesInOddPiecesMatchAnIndependentCodec) {
#ifdef _WIN32
    // The skip happens at run time, so the rest of the test must still compile on Windows,
    // ZENMAR_PYTHON included.
    GTEST_SKIP() << "the reference codec is Python's, and the Windows test run has no Python";
#endif
    std::mt19937 random(20240611);
    // 3 MiB divides evenly by 3, so the 2 extra bytes make the text end in a padded group, on a
    // last line that is not full.
    std::string data(3 * 1024 * 1024 + 2, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);

    TempDir dir;
    dir.write("data", data);
    // The reference text: the same encoding cut into lines of 72 characters, each ended by CR LF.
    const std::string expected = run_python(dir,
        "import base64, sys, os\n"
        "d = sys.argv[1]\n"
        "e = base64.b64encode(open(os.path.join(d, 'data'), 'rb').read())\n"
        "out = b''.join(e[i:i + 72] + b'\\r\\n' for i in range(0, len(e), 72))\n"
        "open(os.path.join(d, 'out'), 'wb').write(out)\n");
    ASSERT_FALSE(expected.empty());

    std::ostringstream encoded;
    Base64Encoder encoder(encoded, 1);
    feed_in_pieces(encoder, data, random);
    encoder.finish();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of text.
    EXPECT_TRUE(encoded.str() == expected) << "encoded text differs from the reference";

    // Decode the reference's own line layout with CR LF line ends (76 columns here).
    const std::string crlf = run_python(dir,
        "import base64, sys, os\n"
        "d = sys.argv[1]\n"
        "e = base64.encodebytes(open(os.path.join(d, 'data'), 'rb').read())\n"
        "open(os.path.join(d, 'out'), 'wb').write(e.replace(b'\\n', b'\\r\\n'))\n");
    std::ostringstream decoded;
    Base64Decoder decoder(decoded);
    // The generator has moved on since the encoding, so the decoder is cut at other places than
    // the encoder was.
    feed_in_pieces(decoder, crlf, random);
    decoder.finish();
    EXPECT_TRUE(decoded.str() == data) << "decoded bytes differ from the original";
}

TEST(Base64RoundTrip, NoLineBreaksGivesOneLine) {
    std::mt19937 random(7);
    std::string data(100000, '\0');
    for (char& c : data) c = static_cast<char>(random() & 0xFF);
    std::ostringstream encoded;
    Base64Encoder encoder(encoded, 0);
    feed_in_pieces(encoder, data, random);
    encoder.finish();
    const std::string text = encoded.str();
    // 100000 bytes round up to 33334 groups, so 133336 characters plus the final CR LF make
    // 133338.
    ASSERT_EQ(text.size(), (data.size() + 2) / 3 * 4 + 2);
    // find gives the first match, so a CR at the second last place proves that there is none
    // earlier.
    EXPECT_EQ(text.find('\r'), text.size() - 2);
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_TRUE(decode(text, true) == data);
}

}  // namespace
