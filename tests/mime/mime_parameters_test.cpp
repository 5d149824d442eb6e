// Structured header values and header text as mail clients write them: the parameters a reader
// needs (file names, boundaries, charsets) and the values it shows.
#include "mime/mime_parameters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mime/encoded_words.h"
#include "mime/header_fields.h"
#include "mime/mime_entity.h"
#include "platform/charset.h"

namespace {

// Checks how raw header text becomes the values a reader uses. A field string passes through
// parse_structured_value and then parameter_text, which yields one parameter as UTF-8. Header
// lines collect in a HeaderBlock, from which read_entity_header fills media type, name and
// encoding, with defaults where the lines give nothing usable. The last tests hand bytes and
// encoded words straight to the charset functions, with non-ASCII results spelled as UTF-8 byte
// escapes.
TEST(MimeParameters, TableOfWrittenForms) {
    const struct {
        const char* field;
        const char* parameter;
        // Holds nullopt where no value can be returned: a bare "name" without "=", or a parameter
        // the field does not carry. That differs from an empty string.
        std::optional<std::string> text;
    } cases[] = {
        {"text/plain; name=plain.txt", "name", "plain.txt"},
        {"text/plain; NAME=\"Quoted Name.txt\"", "name", "Quoted Name.txt"},
        {"text/plain; name = \"spaced.txt\" ; charset=x", "name", "spaced.txt"},
        {"text/plain; name=\"say \\\"hi\\\".txt\"", "name", "say \"hi\".txt"},
        {"text/plain; name=\"C:\\dir\\file.doc\"", "name", "C:\\dir\\file.doc"},
        {"text/plain; name=\"semi;colon.txt\"; x=y", "name", "semi;colon.txt"},
        {"text/plain (a comment); name=(another) bare.txt (last)", "name", "bare.txt"},
        {"text/plain; name=\"unterminated.txt", "name", "unterminated.txt"},
        {"text/plain; name", "name", std::nullopt},
        {"text/plain; filename=a.txt", "name", std::nullopt},
        {"attachment; filename*=UTF-8''%E2%82%AC%20rates.pdf", "filename",
         "\xE2\x82\xAC rates.pdf"},
        {"attachment; filename*=iso-8859-1'fr'caf%E9.txt", "filename", "caf\xC3\xA9.txt"},
        {"attachment; filename*1=\"two.txt\"; filename*0=\"part-\"", "filename", "part-two.txt"},
        {"attachment; filename*0*=utf-8''%C3%A9; filename*3=lost; filename*1=t", "filename",
         "\xC3\xA9t"},
        {"attachment; filename=plain.txt; filename*=utf-8''better.txt", "filename",
         "better.txt"},
        {"attachment; filename=\"=?utf-8?Q?na=C3=AFve?=.txt\"", "filename",
         "na\xC3\xAFve.txt"},
        {"attachment; filename*=utf-8''a%0Ab%00c.txt", "filename", "a b c.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parameter_text(parse_structured_value(c.field), c.parameter), c.text) << c.field;
    }
    EXPECT_EQ(parse_structured_value(" Multipart/Mixed (x) ; boundary=b").value, "Multipart/Mixed");
}

TEST(MimeEntity, DefaultsAndPrecedence) {
    HeaderBlock block;
    EntityHeader none = read_entity_header(block, false);
    EXPECT_EQ(none.media, "text/plain");
    EXPECT_EQ(none.type(), "text/plain");
    EXPECT_EQ(none.written_type, "");
    EXPECT_EQ(read_entity_header(block, true).media, "message/rfc822");

    // The line starting with a tab continues the Content-Type before it, so the name belongs to
    // that field. The second Content-Type at the end must lose to the first, which is why
    // image/gif is expected below.
    for (const char* line : {"Content-Type: Image/GIF;", "\tname=\"from-type.gif\"",
                             "Content-Disposition: inline; filename=\"\"",
                             "Content-Transfer-Encoding: BASE64", "Content-Type: text/plain"}) {
        block.add_line(line);
    }
    EntityHeader gif = read_entity_header(block, false);
    EXPECT_EQ(gif.media, "image/gif");
    EXPECT_EQ(gif.type(), "Image/GIF");
    EXPECT_EQ(gif.name, "from-type.gif");  // an empty disposition name does not count
    EXPECT_EQ(gif.encoding, TransferEncoding::kBase64);

    // Without the clear, the earlier Content-Type would still come first and win over the new
    // line.
    block.clear();
    block.add_line("Content-Type: nonsense");
    EXPECT_EQ(read_entity_header(block, false).media, "text/plain");
}

TEST(HeaderText, CharsetsAndValidity) {
    EXPECT_EQ(text_to_utf8("iso-8859-15", "\xA4"), "\xE2\x82\xAC");
    EXPECT_EQ(text_to_utf8("shift_jis", "\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC");
    // With an unknown charset, bytes that already form valid UTF-8 stay as they are; otherwise
    // each byte is taken as Latin-1, so E9 in the next check becomes C3 A9.
    EXPECT_EQ(text_to_utf8("no-such-charset", "caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(text_to_utf8("no-such-charset", "caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(text_to_utf8("utf-8", "bad \xFF end"), "bad \xC3\xBF end");
    EXPECT_EQ(text_to_utf8("latin1//IGNORE", "\xE9"), "\xC3\xA9");  // no converter suffixes
    // A name the system reads as UTF-8, with a five-byte form UTF-8 does not have.
    EXPECT_EQ(text_to_utf8("u+tf-8", "a\xF8\xA0\xAB\xBE\xB5"),
              "a\xC3\xB8\xC2\xA0\xC2\xAB\xC2\xBE\xC2\xB5");
    EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
    // The spaces around "plain" stay because it is ordinary text, and the last word is decoded
    // although "x" follows it without a space.
    EXPECT_EQ(decode_header_text("=?utf-8?b?w6k?= plain =?UTF-8?Q?=C3=A9?=x"),
              "\xC3\xA9 plain \xC3\xA9x");
}

// A charset that keeps a state from byte to byte (escape sequences switch the character set).
TEST(HeaderText, StatefulCharsetInAnEncodedWord) {
#ifdef _WIN32
    if (!platform::CharsetConverter("iso-2022-jp").valid())
        GTEST_SKIP() << "this Windows has no code page for iso-2022-jp (wine has none)";
#endif
    // The expected bytes are the same two characters as in the shift_jis check above.
    EXPECT_EQ(decode_header_text("=?iso-2022-jp?B?GyRCRnxLXBsoQg==?="),
              "\xE6\x97\xA5\xE6\x9C\xAC");
}

}  // namespace
