#include "mime/qp_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string decode(std::string bytes) {
    return bytes.substr(0, qp_decode(bytes.data(), bytes.size()));
}

TEST(QpDecode, DecodesEscapesInPlace) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text\n", "plain text\n"},
        {"a=3Db\n", "a=b\n"},
        {"caf=E9\n", std::string("caf\xE9\n")},
        {"caf=e9\n", std::string("caf\xE9\n")},   // lower-case digits
        {"x=00y\n", std::string("x\0y\n", 4)},      // a 0 byte is a byte like any other
        {"=41=42=43", "ABC"},
        {"=4=41", "=4A"},                         // one digit: no escape, kept as written
        {"=G1x", "=G1x"},                         // a bad digit: kept as written
        {"=od =UT=ZZ\n", "=od =UT=ZZ\n"},         // what mail in the wild holds
        {"50% =\n", "50% "},                      // soft break
        {"a= \n", "a"},                           // soft break after blanks
        {"a=\t \nb", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.in), c.out) << c.in;
}

TEST(QpDecode, EscapeCutShortByTheEndStaysInside) {
    // The buffer continues after the counted length; nothing beyond it may be read or written.
    struct Case {
        std::string buffer;
        std::size_t length;
        std::string out;
    } cases[] = {
        {"ab=41", 3, "ab"},              // '=' last: nothing
        {"ab=41", 4, "ab=4"},            // one digit left: no escape
        {"=", 1, ""},
    };
    for (const Case& c : cases) {
        std::string bytes = c.buffer;
        EXPECT_EQ(bytes.substr(0, qp_decode(bytes.data(), c.length)), c.out) << c.buffer;
        EXPECT_EQ(bytes.substr(c.length), c.buffer.substr(c.length));
    }
}

}  // namespace
