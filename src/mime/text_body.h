// The body of a text part as it goes out: which transfer encoding and charset label it gets,
// and the encoder that writes it with CR LF line ends only.
#pragma once

#include <string>
#include <string_view>

#include "core/text_class.h"
#include "mime/qp_encode.h"

namespace mime {

enum class Transfer { seven_bit, eight_bit, quoted_printable };

struct TextForm {
    Transfer transfer = Transfer::seven_bit;
    const char* charset = "us-ascii";
};

// The form of a text with these traits. `quoted_printable`: the message asks for encoded text
// (it gets it whatever the text holds). `ascii_plain`: pure ASCII stays 7bit even then. A text
// that cannot go as it is (a 0 byte, a line longer than a mail line may be) is
// quoted-printable whatever was asked. Encoded text is labelled utf-8 when it is valid UTF-8
// with bytes above 127, else iso-8859-1; plain text us-ascii, utf-8 or iso-8859-1 by what it is
// (8-bit text then goes as 8bit).
TextForm choose_text_form(const TextTraits& traits, bool quoted_printable, bool ascii_plain);

// "7bit", "8bit" or "quoted-printable".
const char* transfer_name(Transfer transfer);

// "Content-Type: text/plain; charset=...\r\nContent-Transfer-Encoding: ...\r\n" (text/html for
// HTML).
std::string text_content_lines(const TextForm& form, bool html);

// Writes a text in the chosen form, in pieces: quoted-printable through a QpEncoder, plain text
// with every line end (CR LF, a lone LF, a lone CR) written as CR LF.
class TextBodyEncoder {
public:
    TextBodyEncoder(Transfer transfer, QpEncoder::LineEnds line_ends)
        : quoted_printable_(transfer == Transfer::quoted_printable), qp_(line_ends) {}

    void write(std::string_view piece, std::string& out);
    void finish(std::string& out);

private:
    bool quoted_printable_;
    QpEncoder qp_;
    bool after_cr_ = false;
};

// The length of `text` once written in this form (a pass that keeps nothing).
std::size_t encoded_text_length(std::string_view text, Transfer transfer);

}  // namespace mime
