#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text arrives in pieces of any size: a character split between two pieces comes out whole,
// a byte the charset does not have becomes U+FFFD, and one left incomplete at the end too.
TEST(CharsetConverter, PiecesInvalidBytesAndTheEnd) {
    const std::string utf16 = std::string("\xFF\xFE" "a\0\xAC\x20", 6);  // BOM, "a", euro sign
    for (std::size_t split = 0; split <= utf16.size(); ++split) {
        platform::CharsetConverter converter("UTF-16");
        ASSERT_TRUE(converter.valid());
        std::string out;
        converter.convert(utf16.substr(0, split), out);
        converter.convert(utf16.substr(split), out);
        converter.finish(out);
        EXPECT_EQ(out, "a\xE2\x82\xAC") << split;
    }
    platform::CharsetConverter utf8("utf-8");
    std::string out;
    utf8.convert("ok \xFF \xE2\x82", out);
    utf8.finish(out);
    EXPECT_EQ(out, "ok \xEF\xBF\xBD \xEF\xBF\xBD");
    EXPECT_FALSE(platform::CharsetConverter("").valid());
    EXPECT_FALSE(platform::CharsetConverter("x-no-such").valid());
}

}  // namespace
