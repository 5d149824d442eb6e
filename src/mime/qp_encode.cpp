/*
 * Turns bytes into quoted-printable lines with state that survives cuts between pieces. Runs of
 * literal bytes are copied directly and the rest goes through put_byte one at a time; both paths
 * keep column_ at 75 or less, which leaves room for the '=' of a soft break. A blank, or a CR when
 * line ends are exact, is held until what follows decides its form, so finish must come after the
 * last write.
 */
#include "mime/qp_encode.h"

#include <algorithm>

namespace {

// Characters of an encoded line before a soft line break's '='.
constexpr std::size_t kLineRoom = 75;

bool is_literal(unsigned char byte) { return byte >= 33 && byte <= 126 && byte != '=' && byte != '.'; }

}  // namespace

// A token is never split: at column 72 "=E9" still fits, at column 73 the soft break comes first.
void QpEncoder::token(const char* text, std::size_t length, std::string& out) {
    if (column_ + length > kLineRoom) {
        out += "=\r\n";
        column_ = 0;
    }
    out.append(text, length);
    column_ += length;
}

void QpEncoder::encoded(unsigned char byte, std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    const char text[3] = {'=', digits[byte >> 4], digits[byte & 15]};
    token(text, 3, out);
}

// `encode` is true only where a line end or the end of the text follows; elsewhere more characters
// follow on the line and the blank can stay plain.
void QpEncoder::release_blank(bool encode, std::string& out) {
    if (blank_ == 0) return;
    const char blank = blank_;
    blank_ = 0;
    if (encode)
        encoded(static_cast<unsigned char>(blank), out);
    else
        token(&blank, 1, out);
}

void QpEncoder::hard_break(std::string& out) {
    release_blank(true, out);
    out += "\r\n";
    column_ = 0;
}

void QpEncoder::put_byte(unsigned char byte, std::string& out) {
    // The held CR is settled first. Without a LF it becomes "=0D" and the current byte is still
    // handled below, so CR CR LF gives "=0D" and a hard break.
    if (line_ends_ == LineEnds::exact && cr_waits_) {
        cr_waits_ = false;
        if (byte == '\n') {
            hard_break(out);
            return;
        }
        release_blank(false, out);
        encoded('\r', out);
    }
    if (byte == '\r' || byte == '\n') {
        if (line_ends_ == LineEnds::exact) {
            if (byte == '\r') {
                cr_waits_ = true;
                return;
            }
            release_blank(false, out);
            encoded('\n', out);
            out += "=\r\n";
            column_ = 0;
            return;
        }
        // Only the LF right after a CR is skipped: CR LF LF gives two breaks.
        const bool second_half = byte == '\n' && after_cr_;
        after_cr_ = byte == '\r';
        if (!second_half) hard_break(out);
        return;
    }
    after_cr_ = false;
    if (byte == ' ' || byte == '\t') {
        // Only the last blank of a run can end the line, so two spaces before a line end give "
        // =20".
        release_blank(false, out);
        blank_ = static_cast<char>(byte);
        return;
    }
    release_blank(false, out);
    if (is_literal(byte)) {
        const char c = static_cast<char>(byte);
        token(&c, 1, out);
    } else {
        encoded(byte, out);
    }
}

void QpEncoder::write(std::string_view piece, std::string& out) {
    out.reserve(out.size() + piece.size() + piece.size() / 32);
    std::size_t at = 0;
    while (at < piece.size()) {
        if (blank_ == 0 && !cr_waits_) {
            // A run of bytes that stay as they are goes in line-sized copies.
            std::size_t run = at;
            while (run < piece.size() && is_literal(static_cast<unsigned char>(piece[run]))) ++run;
            // The run bypasses put_byte, so the CR mark is cleared here; otherwise the LF in CR,
            // "a", LF would be lost.
            if (run > at) after_cr_ = false;
            while (at < run) {
                if (column_ >= kLineRoom) {
                    out += "=\r\n";
                    column_ = 0;
                }
                const std::size_t take = std::min(run - at, kLineRoom - column_);
                out.append(piece.data() + at, take);
                column_ += take;
                at += take;
            }
            if (at == piece.size()) break;
        }
        put_byte(static_cast<unsigned char>(piece[at++]), out);
    }
}

void QpEncoder::finish(std::string& out) {
    if (cr_waits_) {
        cr_waits_ = false;
        release_blank(false, out);
        encoded('\r', out);
    }
    release_blank(true, out);
    after_cr_ = false;
    column_ = 0;
}

std::string qp_encode(std::string_view text, QpEncoder::LineEnds line_ends) {
    QpEncoder encoder(line_ends);
    std::string out;
    encoder.write(text, out);
    encoder.finish(out);
    return out;
}
