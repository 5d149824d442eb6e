// The quoted-printable encoder: what it escapes, how it reads line ends, where it breaks lines,
// and that pieces cut anywhere give the bytes of the whole.
#include <gtest/gtest.h>

#include <string>

#include "mime/qp_encode.h"

namespace {

using LineEnds = QpEncoder::LineEnds;

// A decoder as a mail reader has it: "=XX" is a byte, "=" before CR LF a soft line break, CR LF
// a line end.
std::string decode(const std::string& encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '=') {
            out += encoded[i];
        } else if (encoded.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Every line ends with CR LF, holds at most 76 characters, no blank before its end, no '.'.
void expect_wire_lines(const std::string& encoded) {
    std::size_t start = 0;
    while (start < encoded.size()) {
        std::size_t end = encoded.find("\r\n", start);
        if (end == std::string::npos) end = encoded.size();
        const std::string line = encoded.substr(start, end - start);
        EXPECT_LE(line.size(), 76u) << line;
        EXPECT_EQ(line.find_first_of("\r\n."), std::string::npos) << line;
        if (!line.empty()) {
            EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
        }
        start = end + 2;
    }
}

TEST(QpEncode, EscapesLineEndsAndSoftBreaks) {
    struct Case {
        LineEnds line_ends;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {LineEnds::text, "", ""},
        {LineEnds::text, "caf\xE9 = 1.5\r\n", "caf=E9 =3D 1=2E5\r\n"},
        {LineEnds::text, std::string("nul\0 del\x7F esc\x1B", 14), "nul=00 del=7F esc=1B"},
        // blanks before a line end or the end of the text are encoded, others stay
        {LineEnds::text, "a \r\nb\t\nc  ", "a=20\r\nb=09\r\nc =20"},
        // a message text: every kind of line end is a line end
        {LineEnds::text, "a\nb\rc\r\n\n", "a\r\nb\r\nc\r\n\r\n"},
        // a file: only CR LF is one; a lone LF or CR comes back as it was
        {LineEnds::exact, "a\nb\rc\r\n \r", "a=0A=\r\nb=0Dc\r\n =0D"},
        {LineEnds::exact, "a \n", "a =0A=\r\n"},
        // lines are cut at 75 characters and a '=', never inside an escape
        {LineEnds::text, std::string(80, 'a'), std::string(75, 'a') + "=\r\naaaaa"},
        {LineEnds::text, std::string(74, 'a') + "\xE9", std::string(74, 'a') + "=\r\n=E9"},
        {LineEnds::text, std::string(72, 'a') + "\xE9", std::string(72, 'a') + "=E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qp_encode(c.in, c.line_ends), c.out) << c.in;
        expect_wire_lines(qp_encode(c.in, c.line_ends));
    }
}

TEST(QpEncode, PiecesGiveTheWholeAndDecodeBack) {
    std::string text;
    for (int round = 0; round < 4; ++round) {
        for (int b = 0; b < 256; ++b) text += static_cast<char>(b);
        text += std::string(200 + round, 'x') + " \r\n\t\r.\n" + std::string(round, ' ');
    }
    for (LineEnds line_ends : {LineEnds::text, LineEnds::exact}) {
        const std::string whole = qp_encode(text, line_ends);
        expect_wire_lines(whole);
        for (std::size_t piece : {1u, 2u, 3u, 7u, 64u}) {
            QpEncoder encoder(line_ends);
            std::string pieces;
            for (std::size_t at = 0; at < text.size(); at += piece)
                encoder.write(std::string_view(text).substr(at, piece), pieces);
            encoder.finish(pieces);
            EXPECT_EQ(pieces, whole) << piece;
        }
        if (line_ends == LineEnds::exact) {
            EXPECT_EQ(decode(whole), text);
        } else {
            std::string lines;  // every line end as CR LF
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text[i] == '\r' || text[i] == '\n') {
                    lines += "\r\n";
                    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                } else {
                    lines += text[i];
                }
            }
            EXPECT_EQ(decode(whole), lines);
        }
    }
}

}  // namespace
