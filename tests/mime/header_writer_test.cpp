// Header fields as the writer puts them: folding, encoded words, display names, address lists,
// parameters and Message-ID values.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "core/base64.h"
#include "mime/header_writer.h"
#include "mime/message_id.h"

namespace {

using namespace mime;

// Every line of `lines` ends with CR LF; none passes kMaxLine, and one passes kFoldWidth only
// when it holds no blank to fold at. Results: the lines unfolded (each CR LF removed).
std::string unfolded_checked(const std::string& lines) {
    EXPECT_TRUE(lines.ends_with("\r\n")) << lines;
    std::string joined;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) break;
        const std::string line = lines.substr(start, end - start);
        EXPECT_LE(line.size(), kMaxLine);
        if (line.size() > kFoldWidth) {
            EXPECT_FALSE(std::regex_search(line.substr(1), std::regex("[^ \\t:][ \\t]"))) << line;
        }
        if (start > 0) {
            EXPECT_TRUE(line[0] == ' ' || line[0] == '\t') << line;
        }
        joined += line;
        start = end + 2;
    }
    EXPECT_EQ(lines.find_first_of("\r\n"), lines.find("\r\n"));
    return joined;
}

TEST(HeaderWriter, LinesFoldAtBlanksAndLongRunsAreBroken) {
    std::string many_words;
    for (int i = 0; i < 60; ++i) many_words += "word" + std::to_string(i) + " ";
    const struct {
        std::string value;
        std::string unfolded;  // empty: the name, ": " and the value
    } cases[] = {
        {"short", ""},
        {many_words, ""},
        {"a\r\nb\nc", "Subject: abc"},  // line ends in a value are dropped
        {std::string(100, 'x') + " tail", ""},
        {"pre " + std::string(2500, 'r') + " post", ""},
    };
    for (const auto& c : cases) {
        const std::string lines = header_line("Subject", c.value);
        const std::string joined = unfolded_checked(lines);
        if (c.value.find(std::string(2500, 'r')) == std::string::npos) {
            EXPECT_EQ(joined, c.unfolded.empty() ? "Subject: " + c.value : c.unfolded);
        }
    }
    EXPECT_EQ(header_line("Subject", "short"), "Subject: short\r\n");
    // No fold right after the name, even when the first word is long.
    EXPECT_TRUE(header_line("Subject", std::string(90, 'x')).starts_with("Subject: xxx"));
}

// Decodes base64 encoded words joined by blanks: the charset of each and the bytes of all.
std::string decoded_words(const std::string& words, std::string& charsets) {
    static const std::regex word("=\\?([^?]+)\\?B\\?([A-Za-z0-9+/=]*)\\?=");
    std::string bytes;
    for (std::sregex_iterator i(words.begin(), words.end(), word), end; i != end; ++i) {
        EXPECT_LE(i->length(0), 75);
        charsets += (*i)[1].str() + " ";
        std::ostringstream out;
        Base64Decoder decoder(out);
        const std::string text = (*i)[2].str();
        decoder.write(text.data(), text.size());
        decoder.finish();
        // A word holds whole UTF-8 sequences: it never starts with a continuation byte.
        if ((*i)[1].str() == "utf-8" && !out.str().empty()) {
            EXPECT_NE(static_cast<unsigned char>(out.str()[0]) & 0xC0, 0x80);
        }
        bytes += out.str();
    }
    return bytes;
}

TEST(HeaderWriter, NonAsciiTextBecomesEncodedWords) {
    std::string long_utf8;
    for (int i = 0; i < 40; ++i) long_utf8 += "\xC3\xA9\xE2\x82\xAC ";
    const struct {
        std::string text;
        const char* charset;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F" "e", "utf-8 "},
        {long_utf8, nullptr},
        {"caf\xE9", "iso-8859-1 "},
        {"tab\tand \x01 control", "utf-8 "},
        {"looks =?like?= a word", "utf-8 "},
    };
    for (const auto& c : cases) {
        const std::string value = unstructured_text(c.text);
        EXPECT_TRUE(value.starts_with("=?")) << value;
        std::string charsets;
        EXPECT_EQ(decoded_words(value, charsets), c.text);
        if (c.charset != nullptr) {
            EXPECT_EQ(charsets, c.charset);
        }
        unfolded_checked(header_line("Subject", value));
    }
    EXPECT_EQ(unstructured_text("Plain ASCII, kept."), "Plain ASCII, kept.");
}

TEST(HeaderWriter, DisplayNamesAndListsReadBackAsWritten) {
    const struct {
        const char* name;
        const char* written;
    } names[] = {
        {"John Doe", "John Doe"},
        {"Doe, John", "\"Doe, John\""},
        {"John Q. Public", "\"John Q. Public\""},
        {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
        {" padded", "\" padded\""},
        {"J\xC3\xB6rg", "=?utf-8?B?SsO2cmc=?="},
    };
    for (const auto& n : names) EXPECT_EQ(phrase_text(n.name), n.written) << n.name;

    EXPECT_EQ(address_list_text(parse_address_list(
                  "\"Doe, John\" <jd@x>, team: a@x (Ann), b@y;, empty:;, c@z")),
              "\"Doe, John\" <jd@x>, team: Ann <a@x>, b@y;, empty:;, c@z");
}

TEST(HeaderWriter, ParametersAreQuotedOrCarryTheirCharset) {
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"notes.txt", "; name=\"notes.txt\""},
        {"say \"hi\" \\ now.bin", "; name=\"say \\\"hi\\\" \\\\ now.bin\""},
        {"Gr\xC3\xBC\xC3\x9F" "e.txt", "; name*=utf-8''Gr%C3%BC%C3%9Fe.txt"},
        {"caf\xE9 1.txt", "; name*=iso-8859-1''caf%E9%201.txt"},
        {std::string(70, 'a') + ".pdf",
         "; name*0*=utf-8''" + std::string(53, 'a') + "; name*1*=" + std::string(17, 'a') + ".pdf"},
        // an escape is never cut between pieces
        {std::string(52, 'a') + "\xC3\xA9",
         "; name*0*=utf-8''" + std::string(52, 'a') + "; name*1*=%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(mime_parameter("name", c.value), c.written) << c.value;
}

TEST(MessageId, TimeRandomBytesAndTheSendersDomain) {
    const std::string random("\x00\x01\xAB\xFF", 4);
    EXPECT_EQ(message_id(1700000000, random, "Ann <ann@mail.example.org>", "host"),
              "<1700000000.0001abff@mail.example.org>");
    // a domain that cannot stand in an identifier gives way to the host name, then localhost
    EXPECT_EQ(message_id(1, random, "ann@[10.0.0.1]", "host.lan"), "<1.0001abff@host.lan>");
    EXPECT_EQ(message_id(1, random, "ann", "bad host"), "<1.0001abff@localhost>");
    const std::string first = new_message_id("a@b.example");
    EXPECT_TRUE(std::regex_match(first, std::regex("<[0-9]+\\.[0-9a-f]{32}@b\\.example>"))) << first;
    EXPECT_NE(new_message_id("a@b.example"), first);
}

}  // namespace
