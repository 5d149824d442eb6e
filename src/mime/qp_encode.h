// Quoted-printable encoding of outgoing text, as a stream: the text arrives in pieces cut
// anywhere and the encoded lines follow it. Every encoded line ends with CR LF and holds at
// most 76 characters: a longer line is cut with a soft line break ("=" at its end). Bytes above
// 126, control bytes, '=' and '.' become '=' and two upper-case hexadecimal digits ("=E9",
// "=3D", "=2E"), so no line ever starts with a dot; a blank before a line end or the end of
// the text is encoded as well ("=20", "=09"), the others stay.
//
// How line ends of the input are read depends on what the text is. A message text (LineEnds::
// text) has lines: CR LF, a lone LF and a lone CR each end a line and become a hard line break.
// A file (LineEnds::exact) comes back byte for byte: only CR LF is a hard line break; a lone LF
// or CR is encoded ("=0A", "=0D"), a lone LF followed by a soft line break.
#pragma once

#include <string>
#include <string_view>

class QpEncoder {
public:
    enum class LineEnds { text, exact };

    explicit QpEncoder(LineEnds line_ends) : line_ends_(line_ends) {}

    // Appends the encoding of `piece` to `out`; a blank or CR at its end waits for the next
    // piece (or finish) to know whether a line end follows.
    void write(std::string_view piece, std::string& out);
    // Appends what still waits. The encoder can then take a new text.
    void finish(std::string& out);

private:
    void put_byte(unsigned char byte, std::string& out);
    void token(const char* text, std::size_t length, std::string& out);
    void encoded(unsigned char byte, std::string& out);
    void hard_break(std::string& out);
    void release_blank(bool encode, std::string& out);

    LineEnds line_ends_;
    std::size_t column_ = 0;   // characters on the current output line
    char blank_ = 0;           // a blank that waits, or 0
    bool after_cr_ = false;    // text: the last byte was a CR (its break is written)
    bool cr_waits_ = false;    // exact: a CR waits for the next byte
};

// The whole encoding of `text`.
std::string qp_encode(std::string_view text, QpEncoder::LineEnds line_ends);
