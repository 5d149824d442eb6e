// What a text is made of, as a charset label and a transfer encoding need to know: pure ASCII,
// UTF-8 (valid sequences, some bytes above 127) or other 8-bit bytes; whether it holds a 0 byte,
// a line end other than CR LF, or a line longer than a mail line may be. The scanner takes
// the text in pieces cut anywhere, so a file can be classed while it is read.
#pragma once

#include <cstddef>
#include <string_view>

enum class TextClass { ascii, utf8, other_8bit };

struct TextTraits {
    TextClass kind = TextClass::ascii;
    bool has_nul = false;
    bool bare_line_end = false;      // a CR without LF after it, or an LF without CR before it
    std::size_t longest_line = 0;    // bytes, line ends not counted (a CR or an LF ends a line)
};

class TextScanner {
public:
    void feed(std::string_view piece);
    // The traits of everything fed (a sequence cut short at the end is not valid UTF-8).
    TextTraits traits() const;

private:
    void feed_byte(unsigned char byte);

    TextTraits traits_;
    bool eight_bit_ = false;
    bool invalid_ = false;
    int continuation_ = 0;        // UTF-8 continuation bytes still expected
    unsigned char lower_ = 0x80;  // the range the next continuation byte must lie in
    unsigned char upper_ = 0xBF;
    bool after_cr_ = false;
    std::size_t line_ = 0;
};

TextTraits scan_text(std::string_view text);

// The charset label for text of this class: "us-ascii", "utf-8" or "iso-8859-1".
const char* charset_of(TextClass kind);
