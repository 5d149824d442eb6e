// What a text is made of: the class a charset label follows, 0 bytes, line ends other than
// CR LF and the longest line, the same however the text is cut.
#include <gtest/gtest.h>

#include <string>

#include "core/text_class.h"

namespace {

TEST(TextClass, ValidUtf8IsTheOnlyUtf8) {
    const struct {
        std::string text;
        TextClass kind;
    } cases[] = {
        {"", TextClass::ascii},
        {"plain\r\n\x7F", TextClass::ascii},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", TextClass::utf8},
        {"caf\xE9", TextClass::other_8bit},
        {"\xC0\xAF", TextClass::other_8bit},          // an overlong form
        {"\xED\xA0\x80", TextClass::other_8bit},      // a surrogate
        {"\xF4\x90\x80\x80", TextClass::other_8bit},  // above U+10FFFF
        {"\xE2\x82", TextClass::other_8bit},          // cut short at the end
        {"\xE2\x82x", TextClass::other_8bit},
        {"\x80", TextClass::other_8bit},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scan_text(c.text).kind, c.kind) << c.text;
        TextScanner bytewise;  // cut between every two bytes
        for (char ch : c.text) bytewise.feed(std::string_view(&ch, 1));
        EXPECT_EQ(bytewise.traits().kind, c.kind) << c.text;
    }
}

TEST(TextClass, LineEndsZeroBytesAndTheLongestLine) {
    const struct {
        std::string text;
        bool bare;
        bool nul;
        std::size_t longest;
    } cases[] = {
        {"ab\r\ncde\r\n", false, false, 3},
        {"ab\ncde", true, false, 3},
        {"ab\rcde", true, false, 3},
        {"ab\r", true, false, 2},
        {std::string("a\0b", 3), false, true, 3},
        {std::string(1200, 'x') + "\r\nshort", false, false, 1200},
    };
    for (const auto& c : cases) {
        const TextTraits traits = scan_text(c.text);
        EXPECT_EQ(traits.bare_line_end, c.bare) << c.text;
        EXPECT_EQ(traits.has_nul, c.nul) << c.text;
        EXPECT_EQ(traits.longest_line, c.longest) << c.text;
    }
}

}  // namespace
