/*
 * Checks the mail and web text helpers through tables of input and expected result: the address
 * check, the display name, the two markup escapes, and the URL encoder and decoder. Each test
 * walks its table and prints the failing input. Inputs with a 0 byte are built as std::string with
 * the s suffix, because a plain literal would end at that byte. The last test joins encoder and
 * decoder and expects the input back.
 */
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Gives its argument back unchanged, as does the next helper, so wrapping a call in either has no
// effect on what is compared.
std::string bytes(const std::string& value) { return value; }

std::string shared(const std::string& text) { return text; }

// 300 characters: longer than any fixed 256-byte part.
const std::string kLong = std::string(150, 'x') + std::string(150, 'y');

TEST(TextHelpersTest, IsValidAddress) {
    struct Case {
        std::string text;
        int expected;
    };
    // The long cases place the deciding character far along: the blank in the refused local part
    // is at index 300, and the dot or comma behind "user@" and 300 characters is at index 305. A
    // check that stopped at 255 would give the opposite answer.
    const std::vector<Case> cases = {
        {"user@example.com", 1},
        {"first.last@mail.example.org", 1},
        {"user@ example.com", 1},                  // white space before the domain is skipped
        {"user@example.com and more", 1},          // text behind the domain is not looked at
        {"user@example.com, other@example.com", 0},
        {"user@example.com,other@example.com", 0},
        {"a,b@example.com", 0},
        {"John Doe <jd@example.com>", 0},          // blank in the local part
        {"user@localhost", 0},
        {"@example.com", 0},
        {"user.example.com", 0},
        {"user@", 0},
        {"user@   ", 0},
        {"", 0},
        {"user@exa@mple.com", 1},                  // only the first at sign splits
        {kLong + "@example.com", 1},
        {kLong + " z@example.com", 0},             // the blank lies beyond 255 characters
        {"user@" + kLong + ".com", 1},             // the dot lies beyond 255 characters
        {"user@" + kLong + ",x.com", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_address(c.text.c_str()), c.expected) << c.text;
    }
    // A null pointer must count as no address, a case the table cannot hold because its texts are
    // std::string.
    EXPECT_EQ(is_valid_address(nullptr), 0);
}

TEST(TextHelpersTest, DisplayName) {
    struct Case {
        std::string field;
        std::string expected;
    };
    // Blanks are trimmed only at the end of the name: "  Spaced   <" gives "  Spaced". Quotes
    // around a name stay part of it, and a comment without its closing bracket runs to the end of
    // the field.
    const std::vector<Case> cases = {
        {"John Doe <jd@example.com>", "John Doe"},
        {"<jd@example.com>", ""},
        {"jd@example.com (John Doe)", "John Doe"},
        {"jd@example.com (John Doe  ) trailing", "John Doe"},
        {"jd@example.com ()", ""},
        {"jd@example.com (John", "John"},
        {"jd@example.com", ""},
        {"", ""},
        {"\"Doe, John\" <jd@example.com>", "\"Doe, John\""},
        {"  Spaced   <jd@example.com>", "  Spaced"},
        {"(Comment) Name <jd@example.com>", "(Comment) Name"},  // '<' wins over '('
        {kLong + " <jd@example.com>", kLong},
        {"jd@example.com (" + kLong + ")", kLong},
        {"Jo\0hn <jd@example.com>"s, "Jo\0hn"s},
    };
    for (const Case& c : cases) {
        const std::string field = c.field;
        EXPECT_EQ(bytes(display_name(field)), c.expected) << c.field;
        // The argument must come out as it went in, so it is compared with the table's own copy.
        EXPECT_EQ(bytes(field), c.field);
    }
}

TEST(TextHelpersTest, HtmlEscape) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Escaping is not idempotent: "&amp;" becomes "&amp;amp;", so a text must pass through it once
    // only.
    const std::vector<Case> cases = {
        {"a<b & c>", "a&lt;b &amp; c&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"&amp;", "&amp;amp;"},
        {"it's \xE9t\xE9", "it's \xE9t\xE9"},
        {"plain", "plain"},
        {"a\0<b"s, "a\0&lt;b"s},
        {"\"", "&quot;"},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(bytes(html_escape(text)), c.expected) << c.text;
        EXPECT_EQ(bytes(text), c.text);
    }
    EXPECT_EQ(html_escape(""), "");
}

TEST(TextHelpersTest, EscapeMarkupKeepsQuotes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a<b & c>", "a&lt;b &amp; c&gt;"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'"},
        {"&lt;", "&amp;lt;"},
        {"a\0<b"s, "a\0&lt;b"s},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(escape_markup(c.text), c.expected) << c.text;
}

TEST(TextHelpersTest, HtmlEscapeLeavesEveryOtherByteAlone) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // These four are the bytes the escape replaces; the other 252, 0 and those above 127
        // included, must pass through as they are.
        if (c == '"' || c == '&' || c == '<' || c == '>') continue;
        const std::string text = "a"s + c + "z";
        EXPECT_EQ(bytes(html_escape(shared(text))), text) << "byte " << b;
    }
}

TEST(TextHelpersTest, UrlEncode) {
    struct Case {
        std::string text;
        bool encode_all;
        std::string expected;
    };
    // Without encode_all a '%' stays bare, so "a%b" is unchanged; with it every byte becomes three
    // characters, as '-' (0x2D) gives "%2D".
    const std::vector<Case> cases = {
        {"a b&c", false, "a%20b%26c"},
        {"1+1<2>0", false, "1%2B1%3C2%3E0"},
        {"a%b", false, "a%b"},
        {"x=?-y\xE9", false, "x=?-y\xE9"},
        {"a\0b"s, false, "a\0b"s},
        {"x-y", true, "%78%2D%79"},
        {"a-1", true, "%61%2D%31"},
        {"\xE9\xFF", true, "%E9%FF"},
        {"\0 "s, true, "%00%20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(url_encode(shared(c.text), c.encode_all)), c.expected) << c.text;
    }
    EXPECT_EQ(url_encode("", true), "");
}

TEST(TextHelpersTest, UrlDecode) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // In "%+1" the '%' starts no escape and stays, then '+' is read on its own as a blank. In
    // "%%41" the first '%' stays and the second still starts an escape.
    const std::vector<Case> cases = {
        {"a+b%2Bc", "a b+c"},
        {"%41%6a%6A", "Ajj"},
        {"100%25", "100%"},
        {"%00x"s, "\0x"s},
        {"%e9", "\xE9"},
        {"%4g", "\x04"},        // one hex digit: its value, both characters consumed
        {"%zz", "%zz"},         // no escape: the '%' stays
        {"%+1", "% 1"},
        {"ab%", "ab%"},         // too short: nothing read beyond the text
        {"ab%4", "ab%4"},
        {"%", "%"},
        {"%%41", "%A"},
        {"a\0%41"s, "a\0A"s},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes(url_decode(shared(c.text))), c.expected) << c.text;
    }
}

TEST(TextHelpersTest, UrlDecodeUndoesUrlEncode) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
    std::string every_byte_but_percent = every_byte;
    // Each byte sits at the index equal to its value, so erasing one character at index 37 removes
    // just the '%'.
    every_byte_but_percent.erase(static_cast<std::size_t>('%'), 1);

    // These go through without encode_all, so none may hold a '%': "%41" would be left as it is
    // and decoded to "A".
    const std::vector<std::string> inputs = {"a b&c+d<e>f", "-cgi:-host:mail&-auth",
                                             every_byte_but_percent, kLong};
    for (const std::string& input : inputs) {
        EXPECT_EQ(bytes(url_decode(url_encode(shared(input), false))), input) << input;
    }
    // With encode_all the '%' is encoded too: "%41" becomes "%25%34%31" and decodes to "%41"
    // again, so all 256 bytes can be used.
    for (const std::string& input : {"100% sure"s, "%41"s, every_byte}) {
        EXPECT_EQ(bytes(url_decode(url_encode(shared(input), true))), input) << input;
    }
}

}  // namespace
