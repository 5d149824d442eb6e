// qp_encode: only bytes above 127, '.' and '=' change; nothing else, no line breaks.
#include <gtest/gtest.h>

#include <string>

#include "mime/qp_encode.h"

namespace {

TEST(QpEncode, EscapesHighBytesDotsAndEqualsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"=", "=3D"},
        {".", "=2E"},
        {"\xE9", "=E9"},
        {"\x80\xFF\x7F", "=80=FF\x7F"},
        {"caf\xE9 = 1.5\r\n", "caf=E9 =3D 1=2E5\r\n"},
        {std::string("tab\t nul\0 cr\r lf\n ~", 19), std::string("tab\t nul\0 cr\r lf\n ~", 19)},
        {std::string(200, 'a'), std::string(200, 'a')},  // no soft line breaks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qp_encode(c.in.data(), c.in.size()), c.out);
        EXPECT_EQ(qp_encoded_length(c.in.data(), c.in.size()), c.out.size());
    }
}

TEST(QpEncode, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string encoded = qp_encode(all.data(), all.size());
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '=') {
            const std::string digits = encoded.substr(i + 1, 2);
            ASSERT_EQ(digits.find_first_not_of("0123456789ABCDEF"), std::string::npos) << digits;
            decoded += static_cast<char>(std::stoi(digits, nullptr, 16));
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    EXPECT_EQ(decoded, all);
    EXPECT_EQ(encoded.size(), 256u + 2u * (128u + 2u));
    EXPECT_EQ(encoded.find('.'), std::string::npos);
}

}  // namespace
