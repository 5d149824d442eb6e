#include "platform/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text arrives in pieces of any size: a character split between two pieces comes out whole,
// a byte the charset does not have becomes U+FFFD, and one left incomplete at the end too.
TEST(CharsetConverter, PiecesInvalidBytesAndTheEnd) {
    struct Case {
        const char* charset;
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"shift_jis", "a\x82\xA0", "a\xE3\x81\x82"},  // "a", hiragana A
#ifndef _WIN32
        // The Windows converter knows no UTF-16 labels.
        {"UTF-16", std::string("\xFF\xFE" "a\0\xAC\x20", 6), "a\xE2\x82\xAC"},  // BOM, "a", euro
#endif
    };
    for (const Case& c : cases) {
        for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
            platform::CharsetConverter converter(c.charset);
            ASSERT_TRUE(converter.valid()) << c.charset;
            std::string out;
            converter.convert(c.bytes.substr(0, split), out);
            converter.convert(c.bytes.substr(split), out);
            converter.finish(out);
            EXPECT_EQ(out, c.utf8) << c.charset << " split at " << split;
        }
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
