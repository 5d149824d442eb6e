/*
 * Normalises each received line to end in a single line feed, then sends it down one of two paths.
 * In raw mode the line already lies just past the message text, so keeping it only means advancing
 * the length. Otherwise it sits in line_, loses a leading dot, and is treated as a boundary, a
 * header line or body content depending on frames_ and mode_. Both raw_line and keep end in store,
 * which applies the text ceiling. Callers write at line_slot, call take_line until it returns 0,
 * then call finish once.
 */
#include "mime/mime_line_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/ascii_case.h"
#include "mime/encoded_words.h"

namespace {

// Room kept after a line for the line feed that normalising adds and a NUL.
constexpr std::size_t kLineSlack = 2;

}  // namespace

MimeLineDecoder::MimeLineDecoder(RetrievedMessage& message, std::size_t size_hint,
                                 DecodeSwitches switches, PartSink* parts,
                                 TextSink* overflow)
    : message_(message), switches_(switches), sink_(parts), overflow_(overflow) {
    message_.text_buffer.room_after_end(std::min(size_hint, kMaxInitialText) + 4);
}

MimeLineDecoder::~MimeLineDecoder() = default;

char* MimeLineDecoder::line_slot(std::size_t maximum) {
    const std::size_t wanted =
        switches_.line_limit != 0 ? switches_.line_limit : switches_.text_ceiling;
    // The floor wins over a smaller setting: a line_limit of 1000 still admits lines of 1048576
    // bytes.
    const std::size_t longest = std::max(wanted, kShortestLineLimit);
    if (maximum > longest) {
        throw LineTooLong("a line of the message is longer than " + std::to_string(longest) +
                          " bytes");
    }
    ByteBuffer& target = switches_.raw ? message_.text_buffer : line_;
    return target.room_after_end(maximum + kLineSlack);
}

int MimeLineDecoder::feed(const char* line, std::size_t count) {
    std::memcpy(line_slot(count), line, count);
    return take_line(count);
}

int MimeLineDecoder::take_line(std::size_t count) {
    // Asking for the slot again finds the bytes already written there, checks the count against
    // the limit and guarantees the slack that the two writes below need.
    char* line = line_slot(count);
    std::size_t length = count;

    // One line end, a line feed, whatever the line came with.
    if (length > 0 && line[length - 1] == '\n') --length;
    if (length > 0 && line[length - 1] == '\r') --length;
    line[length++] = '\n';
    line[length] = '\0';

    // Tested before any dot is removed, so a body line sent as ".." is not mistaken for the end of
    // the data.
    if (length == 2 && line[0] == '.') {
        if (switches_.raw) store(length);
        return 0;
    }
    if (switches_.raw) {
        raw_line(length);
        return 1;
    }
    // For "..a" and CR LF, length is 4 here ("..a" and the line feed); moving 4 bytes leaves ".a",
    // the line feed and the NUL, with length 3.
    if (line[0] == '.') {
        std::memmove(line, line + 1, length);  // the NUL moves along
        --length;
    }
    mime_line(line, length - 1);
    return 1;
}

// A message kept as received: stored in place; its own header values are still read.
void MimeLineDecoder::raw_line(std::size_t length) {
    // Must be read before store, which moves the end of the text past this line.
    const char* line = message_.text_buffer.data() + message_.text_buffer.length;
    if (!raw_body_) {
        if (length <= 1) {
            show_headers();
            raw_body_ = true;
        } else {
            block_.add_line(std::string_view(line, length - 1));
        }
    }
    store(length);
}

void MimeLineDecoder::mime_line(char* line, std::size_t length) {
    const std::string_view content(line, length);
    if (!frames_.empty() && length >= 2 && line[0] == '-' && line[1] == '-') {
        bool closing = false;
        const int frame = boundary_frame(content, closing);
        if (frame >= 0) {
            on_boundary(static_cast<std::size_t>(frame), closing);
            return;
        }
    }
    // A line that cannot be a header line ends the header block without an empty line and is
    // the first line of the body (or of the header block of a message carried inside).
    for (int guard = 0; mode_ == Mode::kHeader && guard < 4; ++guard) {
        if (length == 0) {
            begin_entity();
            return;
        }
        if (HeaderBlock::is_header_line(content)) {
            block_.add_line(content);
            return;
        }
        begin_entity();
    }
    switch (mode_) {
        case Mode::kHeader:
            break;
        case Mode::kBody:
            leaf_line(line, length);
            break;
        case Mode::kSkip:
            break;
    }
}




void MimeLineDecoder::show_headers() {
    MessageHeaders& headers = message_.headers;
    for (const HeaderField& field : block_.fields()) {
        std::optional<std::string>* target = nullptr;
        if (equals_ignoring_case(field.name, "To")) {
            target = &headers.to;
        } else if (equals_ignoring_case(field.name, "Date")) {
            target = &headers.date;
        } else if (equals_ignoring_case(field.name, "Subject")) {
            target = &headers.subject;
        } else if (equals_ignoring_case(field.name, "From")) {
            target = &headers.from;
        } else if (equals_ignoring_case(field.name, "Reply-To")) {
            target = &headers.reply_to;
        }
        if (target == nullptr) continue;
        // A later field of the same name replaces an earlier one. A value of nothing but spaces
        // becomes an empty string, so the header still counts as present.
        std::string value = decode_header_text(field.value);
        const std::size_t first = value.find_first_not_of(' ');
        const std::size_t last = value.find_last_not_of(' ');
        *target = first == std::string::npos ? std::string()
                                             : value.substr(first, last - first + 1);
    }
}













// Adds `bytes` to the message text; the first text shown there gives the message its type.
void MimeLineDecoder::keep_text(std::string_view bytes, const std::string& type) {
    // Runs even when `bytes` is empty, so an empty text part can still set the type.
    if (!text_type_given_) {
        message_.current_type = type;
        text_type_given_ = true;
    }
    keep(bytes);
}

// Expects `length` bytes already written just past the current end of the text. With a ceiling of
// 100, 90 bytes held and 25 new ones, the length stops at 100 and the last 15 go to the overflow
// sink; every later call passes its bytes there whole, or drops them when there is no sink.
void MimeLineDecoder::store(std::size_t length) {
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
    if (bytes.empty()) return;
    std::memcpy(message_.text_buffer.room_after_end(bytes.size()), bytes.data(), bytes.size());
    store(bytes.size());
}

void MimeLineDecoder::finish() {
    if (switches_.raw) {
        if (!raw_body_) show_headers();
    } else {
        // The order matters: ending a header block can open a body, which must be closed next, and
        // popping the multiparts last lets an alternative deliver its waiting text.
        end_header_blocks();
        if (mode_ == Mode::kBody) close_leaf(false);
        while (!frames_.empty()) pop_frame();
    }
    ByteBuffer& text = message_.text_buffer;
    if (message_.text_cut) {
        // Appended directly rather than through store, which would discard it now that the text is
        // cut.
        const std::string note =
            cut_note(std::string_view(text.data(), text.length), switches_.text_ceiling);
        text.append(note.data(), note.size());
    }
    text.terminate();
}
