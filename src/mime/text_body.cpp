/*
 * Decides how a message text travels and writes it that way. The scanned traits become an encoding
 * and a charset, both go into the part's header lines, and TextBodyEncoder produces the bytes,
 * keeping its state from piece to piece. The length count runs that same encoder and drops its
 * output.
 */
#include "mime/text_body.h"

#include "mime/header_writer.h"

namespace mime {

namespace {

// Bytes of text encoded at once when only the length is wanted.
constexpr std::size_t kCountPiece = 64 * 1024;

}  // namespace

// must_encode outranks ascii_plain: ASCII with a 0 byte still goes quoted-printable.
// traits.bare_line_end plays no part, since TextBodyEncoder rewrites lone line ends in plain text.
TextForm choose_text_form(const TextTraits& traits, bool quoted_printable, bool ascii_plain) {
    const bool ascii = traits.kind == TextClass::ascii;
    const bool must_encode = traits.has_nul || traits.longest_line > kMaxLine;
    if (must_encode || (quoted_printable && !(ascii && ascii_plain)))
        return {Transfer::quoted_printable,
                traits.kind == TextClass::utf8 ? "utf-8" : "iso-8859-1"};
    return {ascii ? Transfer::seven_bit : Transfer::eight_bit, charset_of(traits.kind)};
}

const char* transfer_name(Transfer transfer) {
    switch (transfer) {
    case Transfer::seven_bit: return "7bit";
    case Transfer::eight_bit: return "8bit";
    case Transfer::quoted_printable: break;
    }
    return "quoted-printable";
}

std::string text_content_lines(const TextForm& form, bool html) {
    return std::string("Content-Type: ") + (html ? "text/html" : "text/plain") +
           "; charset=" + form.charset + "\r\nContent-Transfer-Encoding: " +
           transfer_name(form.transfer) + "\r\n";
}

void TextBodyEncoder::write(std::string_view piece, std::string& out) {
    if (quoted_printable_) {
        qp_.write(piece, out);
        return;
    }
    out.reserve(out.size() + piece.size() + piece.size() / 32);
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c != '\r' && c != '\n') {
            after_cr_ = false;
            continue;
        }
        out.append(piece.data() + run, i - run);
        run = i + 1;
        // after_cr_ outlives the call, so a CR LF cut between pieces, "a\r" then "\nb", still
        // gives one line end.
        if (!(c == '\n' && after_cr_)) out += "\r\n";
        after_cr_ = c == '\r';
    }
    out.append(piece.data() + run, piece.size() - run);
}

void TextBodyEncoder::finish(std::string& out) {
    if (quoted_printable_) qp_.finish(out);
    after_cr_ = false;
}

// Must agree with what MultipartBody::write sends, because the announced length includes it:
// "a\nb" as 7bit counts 4. The piece size does not change the result, as the encoder carries its
// state across the cuts.
std::size_t encoded_text_length(std::string_view text, Transfer transfer) {
    TextBodyEncoder encoder(transfer, QpEncoder::LineEnds::text);
    std::string scratch;
    std::size_t length = 0;
    for (std::size_t at = 0; at < text.size(); at += kCountPiece) {
        scratch.clear();
        encoder.write(text.substr(at, kCountPiece), scratch);
        length += scratch.size();
    }
    scratch.clear();
    encoder.finish(scratch);
    return length + scratch.size();
}

}  // namespace mime
