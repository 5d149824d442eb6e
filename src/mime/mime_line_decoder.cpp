#include "mime/mime_line_decoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/ascii_case.h"
#include "mime/qp_decode.h"

namespace {

// Room kept after a line for the line feed that normalising may add and a NUL.
constexpr std::size_t kLineSlack = 2;

// The line begins with `prefix`, letter case aside, over its full length.
bool begins_with(const char* line, std::size_t length, const char* prefix) {
    return starts_with_ignoring_case(std::string_view(line, length), prefix);
}

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The rest of the line from `from` up to its line end.
std::string rest_of_line(const char* from, const char* end) {
    const char* stop = from;
    while (stop < end && !is_line_end(*stop)) ++stop;
    return std::string(from, stop);
}

// A parameter value: one opening double quote skipped, then up to the next double quote or the
// line end.
std::string parameter_value(const char* from, const char* end) {
    if (from < end && *from == '"') ++from;
    const char* stop = from;
    while (stop < end && *stop != '"' && !is_line_end(*stop)) ++stop;
    return std::string(from, stop);
}

// The first word of a content type: after the colon and any blanks, up to ';', a blank or the
// line end.
std::string type_word(const char* from, const char* end) {
    while (from < end && (*from == ' ' || *from == '\t')) ++from;
    const char* stop = from;
    while (stop < end && *stop != ';' && *stop != ' ' && *stop != '\t' && !is_line_end(*stop)) {
        ++stop;
    }
    return std::string(from, stop);
}

const char* find_text(const char* line, std::size_t length, const char* text) {
    std::string_view haystack(line, length);
    std::size_t at = haystack.find(text);
    return at == std::string_view::npos ? nullptr : line + at;
}

bool same_type(const std::string& type, const char* wanted) {
    return equals_ignoring_case(type, wanted);
}

}  // namespace

MimeLineDecoder::MimeLineDecoder(RetrievedMessage& message, std::size_t size_hint,
                                 DecodeSwitches switches, PartSink* parts,
                                 TextSink* overflow)
    : message_(message), switches_(switches), sink_(parts), overflow_(overflow) {
    message_.text_buffer.room_after_end(std::min(size_hint, kMaxInitialText) + 4);
}

char* MimeLineDecoder::line_slot(std::size_t maximum) {
    const std::size_t wanted =
        switches_.line_limit != 0 ? switches_.line_limit : switches_.text_ceiling;
    const std::size_t longest = std::max(wanted, kShortestLineLimit);
    if (maximum > longest) {
        throw LineTooLong("a line of the message is longer than " + std::to_string(longest) +
                          " bytes");
    }
    return target().room_after_end(maximum + kLineSlack);
}

void MimeLineDecoder::store(std::size_t length) {
    if (part_open_) {
        part_.length += length;
        if (part_.length > kPartPiece) pass_part_bytes(part_.length - 1);
        return;
    }
    ByteBuffer& text = message_.text_buffer;
    if (message_.text_cut || message_.text_spilled) {
        if (overflow_ != nullptr) {
            overflow_->text_bytes(std::string_view(text.data() + text.length, length));
        }
        return;
    }
    text.length += length;
    if (text.length > switches_.text_ceiling) {
        const std::size_t over = text.length - switches_.text_ceiling;
        text.length = switches_.text_ceiling;
        if (overflow_ != nullptr) {
            overflow_->text_bytes(std::string_view(text.data() + text.length, over));
            message_.text_spilled = true;
        } else {
            message_.text_cut = true;
        }
    }
}

void MimeLineDecoder::keep(std::string_view bytes) {
    std::memcpy(target().room_after_end(bytes.size()), bytes.data(), bytes.size());
    store(bytes.size());
}

bool MimeLineDecoder::part_dropped() const {
    // Of two alternatives, the one that does not suit the output.
    const std::string& type = message_.current_type ? *message_.current_type : std::string();
    return sink_ == nullptr ||
           (alternative_ && (switches_.html ? same_type(type, "text/plain")
                                            : same_type(type, "text/html")));
}

// Hands the first `count` bytes of the open part to the sink; the rest moves to the front.
void MimeLineDecoder::pass_part_bytes(std::size_t count) {
    if (!part_dropped() && count > 0) {
        const std::string& type = message_.current_type ? *message_.current_type : std::string();
        sink_->part_bytes(name_, type, std::string_view(part_.data(), count));
    }
    // A part opened by the last line has no storage yet: nothing to move.
    if (count < part_.length) std::memmove(part_.data(), part_.data() + count, part_.length - count);
    part_.length -= count;
}

int MimeLineDecoder::feed(const char* line, std::size_t count) {
    std::memcpy(line_slot(count), line, count);
    return take_line(count);
}

int MimeLineDecoder::take_line(std::size_t count) {
    char* line = line_slot(count);
    std::size_t length = count;

    // One line end, a line feed, whatever the line came with.
    if (length > 0 && line[length - 1] == '\n') --length;
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length++] = '\n';
    line[length] = '\0';

    if (length == 2 && line[0] == '.') {
        if (switches_.raw) store(length);
        return 0;
    }
    if (!switches_.raw && line[0] == '.') {
        std::memmove(line, line + 1, length);  // the NUL moves along
        --length;
    }
    if (body_mode_) {
        body_line(line, length);
    } else {
        header_line(line, length);
    }
    return 1;
}

void MimeLineDecoder::header_line(char* line, std::size_t length) {
    const char* end = line + length;
    MessageHeaders& headers = message_.headers;
    if (length <= 1) {
        body_mode_ = true;
    } else if (begins_with(line, length, "To: ")) {
        headers.to = rest_of_line(line + 4, end);
    } else if (begins_with(line, length, "Date: ")) {
        headers.date = rest_of_line(line + 6, end);
    } else if (begins_with(line, length, "Subject: ")) {
        headers.subject = rest_of_line(line + 9, end);
    } else if (begins_with(line, length, "From: ")) {
        headers.from = rest_of_line(line + 6, end);
    } else if (begins_with(line, length, "Reply-To: ")) {
        headers.reply_to = rest_of_line(line + 10, end);
    } else if (switches_.raw) {
        // A raw message keeps its structure: nothing below applies.
    } else if (begins_with(line, length, "Content-Type: multipart/mixed; boundary=")) {
        boundary_ = "--" + parameter_value(line + 40, end) + "--";
    } else if (begins_with(line, length, "Content-Type: multipart/alternative; boundary=")) {
        boundary_ = "--" + parameter_value(line + 46, end) + "--";
        open_part();
        alternative_ = true;
    } else if (begins_with(line, length, "Content-Type:")) {
        message_.current_type = type_word(line + 13, end);
        take_name(line, length, "name=");
    } else if (begins_with(line, length, "Content-Disposition:")) {
        take_name(line, length, "filename=");
    } else if (begins_with(line, length, "Content-Transfer-Encoding: quoted-printable")) {
        quoted_printable_ = true;
        open_part();
    } else if (begins_with(line, length, "Content-Transfer-Encoding: base64")) {
        start_base64();
        open_part();
    } else if (begins_with(line, length, "Content-Transfer-Encoding: 8-bit") ||
               begins_with(line, length, "Content-Transfer-Encoding: 8bit") ||
               begins_with(line, length, "Content-Transfer-Encoding: 7-bit") ||
               begins_with(line, length, "Content-Transfer-Encoding: 7bit")) {
        open_part();
    } else if (begins_with(line, length, "Content-Transfer-Encoding:")) {
        quoted_printable_ = false;
        open_part();
    }
    if (switches_.raw) store(length);
}

void MimeLineDecoder::body_line(char* line, std::size_t length) {
    bool boundary_line = !boundary_.empty() && length >= boundary_.size() - 2 &&
                         std::memcmp(line, boundary_.data(), boundary_.size() - 2) == 0;
    if (boundary_line) {
        if (base64_) {
            finish_base64();
        } else if (part_open_ && !soft_break_ && part_.length > 0 &&
                   part_.data()[part_.length - 1] == '\n') {
            // The line end before a boundary line belongs to the boundary, not to the part: a
            // text attachment comes back with exactly the bytes that were sent.
            --part_.length;
        }
        close_part();
        quoted_printable_ = false;
        soft_break_ = false;
        if (!switches_.brief) body_mode_ = false;
        name_wanted_ = true;
        name_.clear();
        return;
    }
    if (base64_) {
        if (length > 2) base64_->write(line, length);
        pass_decoded(kPartPiece);
        return;
    }
    if (quoted_printable_) {
        // A soft line break: the next line continues this one.
        soft_break_ = length >= 2 && line[length - 2] == '=';
        if (soft_break_) length -= 2;
        store(qp_decode(line, length));
        return;
    }
    soft_break_ = false;
    store(length);
}

void MimeLineDecoder::take_name(const char* line, std::size_t length, const char* parameter) {
    const char* found = find_text(line, length, parameter);
    if (found == nullptr || boundary_.empty() || !name_wanted_) return;
    name_ = parameter_value(found + std::strlen(parameter), line + length);
    name_wanted_ = false;
}

void MimeLineDecoder::open_part() {
    if (boundary_.empty() || !switches_.extract || part_open_) return;
    part_.length = 0;
    part_open_ = true;
}

void MimeLineDecoder::close_part() {
    if (!part_open_) return;
    pass_part_bytes(part_.length);
    part_open_ = false;
    if (part_dropped()) return;
    sink_->part_end(name_, message_.current_type ? *message_.current_type : std::string());
}

void MimeLineDecoder::start_base64() {
    if (base64_) return;  // a second encoding line in the same header block
    decoded_ = std::make_unique<std::ostringstream>();
    base64_ = std::make_unique<Base64Decoder>(*decoded_);
}

// Moves the bytes decoded so far to the text or the open part once there are `at_least`.
void MimeLineDecoder::pass_decoded(std::size_t at_least) {
    const std::string_view bytes = decoded_->view();
    if (bytes.empty() || bytes.size() < at_least) return;
    keep(bytes);
    decoded_->str(std::string());
}

void MimeLineDecoder::finish_base64() {
    base64_->finish();
    pass_decoded(1);
    base64_.reset();
    decoded_.reset();
}

void MimeLineDecoder::finish() {
    if (base64_) finish_base64();
    close_part();
    ByteBuffer& text = message_.text_buffer;
    if (message_.text_cut) {
        const std::string note =
            cut_note(std::string_view(text.data(), text.length), switches_.text_ceiling);
        text.append(note.data(), note.size());
    }
    text.terminate();
}
