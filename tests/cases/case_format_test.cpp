// The case format itself: placeholders stand for exactly their shape or value and nothing
// else, and server files become the steps they spell.
#include <gtest/gtest.h>

#include <stdexcept>

#include "case_template.h"
#include "server_script.h"

namespace {

using namespace cases;

// Each row pairs a template with a text and says whether the whole text must match. Rejected rows
// mostly differ from a good one in a single detail, such as a day padded with a blank, a missing
// sign in the time zone or one digit too few. Repeated placeholders differ in kind: a second
// ${boundary} or ${session} must repeat the first one's text, while each ${message-id} may be new.
TEST(CaseFormat, PlaceholdersMatchTheirShapeOnly) {
    // The blank in the user shows that ${pct:user} encodes every character, letters too: "a b"
    // becomes "%61%20%62".
    const Values values = {{"port", "2525"}, {"user", "a b"}, {"host", "127.0.0.1"}};
    const struct {
        const char* expected;
        const char* actual;
        bool same;
    } cases[] = {
        {"at ${date24}.", "at Fri Jan 16 10:20:30 1998.", true},
        {"at ${date24}.", "at Fri Jan  6 10:20:30 1998.", false},
        {"at ${date24}.", "at Fri Jan 16 10:20:30 98.", false},
        {"at ${date24}.", "at Fry Jan 16 10:20:30 1998.", false},
        {"at ${date24}.", "at Fri Jan 16 10:20:30 1998x.", false},
        {"Date: ${date-header}\r\n", "Date: Fri, 16 Jan 1998 10:20:30 -0330\r\n", true},
        {"Date: ${date-header}\r\n", "Date: Fri, 16 Jan 1998 10:20:30 0100\r\n", false},
        {"--${boundary}\r\n--${boundary}--", "--NEXT_PART_1_22\r\n--NEXT_PART_1_22--", true},
        {"--${boundary}\r\n--${boundary}--", "--NEXT_PART_1_22\r\n--NEXT_PART_1_23--", false},
        {"--${boundary}", "--NEXT_PART__1", false},
        {"zmup${temp6}/", "zmupAb3xYz/", true},
        // A Message-ID: seconds, a dot, 32 lower-case hexadecimal digits; each one is new.
        {"<${message-id}@b.c>\n<${message-id}@b.c>", "<1700000000.0123456789abcdef0123456789abcdef@b.c>\n<1700000000.ffffffffffffffffffffffffffffffff@b.c>", true},
        {"<${message-id}@b.c>", "<1700000000.0123456789ABCDEF0123456789abcdef@b.c>", false},
        {"<${message-id}@b.c>", "<1700000000.0123456789abcdef0123456789abcde@b.c>", false},
        {"<${message-id}@b.c>", "<.0123456789abcdef0123456789abcdef@b.c>", false},
        // A session and a token: 64 lower-case hexadecimal digits, the same text at every place.
        {"s=${session} s=${session}", "s=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa s=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true},
        {"s=${session} s=${session}", "s=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa s=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
        {"t=${token}", "t=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaG", false},
        {"zmup${temp6}/", "zmupAb3xY/", false},
        {"127.0.0.1:${port}\n", "127.0.0.1:2525\n", true},
        {"127.0.0.1:${port}\n", "127.0.0.1:25250\n", false},
        {"-user:${pct:user}", "-user:%61%20%62", true},
        {"$${port}", "${port}", true},
        // SHA-256 of "127.0.0.1", a 0 byte and "ann"
        {"t/${key:ann}/", "t/fc70eac142af04d89e548443095a359e2cda1e141181c65a02490ad7e852c93b/", true},
        {"t/${key:ann}/", "t/fc70eac142af04d89e548443095a359e2cda1e141181c65a02490ad7e852c93c/", false},
        {"a", "a\n", false},
    };
    // EXPECT lets the remaining rows run after a failure, and since rows have no names the message
    // prints both strings.
    for (const auto& c : cases)
        EXPECT_EQ(matches(parse_template(c.expected), values, c.actual), c.same) << c.expected << " / " << c.actual;
}

// A misspelt name, a missing brace and a shape inside pct already fail while parsing. The expand
// calls fail for another reason: ${date24} describes a shape and so has no value to write out, and
// ${port} is a known name whose value the map lacks. A "$" without a brace is ordinary text.
TEST(CaseFormat, UnknownOrMisplacedPlaceholdersAreErrors) {
    EXPECT_THROW(parse_template("${prot}"), std::runtime_error);
    EXPECT_THROW(parse_template("${date24"), std::runtime_error);
    EXPECT_THROW(parse_template("${pct:date24}"), std::runtime_error);
    EXPECT_THROW(expand("at ${date24}", {}), std::runtime_error);
    EXPECT_THROW(expand("-port:${port}", {{"dir", "/tmp"}}), std::runtime_error);
    EXPECT_EQ(expand("-port:${port} $x", {{"port", "25"}}), "-port:25 $x");
}

TEST(CaseFormat, ServerFileSpellsTheSteps) {
    using testing_support::Step;
    // In these literals "\\r\\n" is an escape spelt out in the server file, and the single "\n"
    // after it ends the file's line. "next" starts the script of a second connection; the comment
    // and the blank line add no step.
    const auto scripts = parse_server_script(
        "# greeting\n"
        "send +OK hi\\r\\n\n"
        "answer <<END\n"
        "+OK 1\n"
        "a\\b\n"
        ".\n"
        "END\n"
        "read_bytes 3\n"
        "next\n"
        "\n"
        "read_until QUIT\\x0d\\n\n"
        "pause 20\n"
        "close\n");
    // The size checks are ASSERTs because the indexing after them would otherwise run past the
    // end.
    ASSERT_EQ(scripts.size(), 2u);
    ASSERT_EQ(scripts[0].size(), 3u);
    EXPECT_EQ(scripts[0][0].text, "+OK hi\r\n");
    EXPECT_EQ(scripts[0][1].kind, Step::Kind::Answer);
    // Lines of an <<END block each gain "\r\n", and their backslashes stay literal: "a\b" keeps
    // its two letters and the backslash. The END line is not part of the text.
    EXPECT_EQ(scripts[0][1].text, "+OK 1\r\na\\b\r\n.\r\n");
    EXPECT_EQ(scripts[0][2].count, 3u);
    ASSERT_EQ(scripts[1].size(), 3u);
    EXPECT_EQ(scripts[1][0].text, "QUIT\r\n");
    EXPECT_EQ(scripts[1][1].count, 20u);
    EXPECT_EQ(scripts[1][2].kind, Step::Kind::Close);

    // A file without steps: no connection at all, not one connection without steps.
    EXPECT_TRUE(parse_server_script("# nothing connects\n\n").empty());
    // "next" separates connections even when neither has steps, so a lone "next" makes two.
    EXPECT_EQ(parse_server_script("next\n").size(), 2u);

    // In turn: an unknown step, an unknown escape, an argument where none belongs, a word in place
    // of a number, and a block whose END never comes.
    for (const char* wrong : {"sned x\n", "send x\\q\n", "read_line now\n", "pause soon\n", "send <<END\nx\n"})
        EXPECT_THROW(parse_server_script(wrong), std::runtime_error) << wrong;
}

}  // namespace
