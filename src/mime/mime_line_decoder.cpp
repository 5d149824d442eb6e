#include "mime/mime_line_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/ascii_case.h"
#include "mime/encoded_words.h"
#include "mime/qp_decode.h"

namespace {

// Room kept after a line for the line feed that normalising adds and a NUL.
constexpr std::size_t kLineSlack = 2;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The file name extension of a part that came without a name.
const char* extension_for(std::string_view media) {
    static const struct {
        const char* media;
        const char* extension;
    } table[] = {
        {"image/png", ".png"},         {"image/jpeg", ".jpg"},
        {"image/gif", ".gif"},         {"image/webp", ".webp"},
        {"application/pdf", ".pdf"},   {"application/zip", ".zip"},
        {"message/rfc822", ".eml"},    {"application/pgp-signature", ".asc"},
        {"application/pkcs7-signature", ".p7s"}, {"text/calendar", ".ics"},
        {"text/html", ".html"},        {"text/plain", ".txt"},
    };
    for (const auto& row : table)
        if (media == row.media) return row.extension;
    return ".bin";
}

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
    if (switches_.raw) {
        raw_line(length);
        return 1;
    }
    if (line[0] == '.') {
        std::memmove(line, line + 1, length);  // the NUL moves along
        --length;
    }
    mime_line(line, length - 1);
    return 1;
}

// A message kept as received: stored in place; its own header values are still read.
void MimeLineDecoder::raw_line(std::size_t length) {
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

// The open multipart whose delimiter `line` is (the innermost first), or -1.
int MimeLineDecoder::boundary_frame(std::string_view line, bool& closing) const {
    for (std::size_t k = frames_.size(); k-- > 0;) {
        const std::string& delimiter = frames_[k].delimiter;
        if (line.size() < delimiter.size() || line.compare(0, delimiter.size(), delimiter) != 0)
            continue;
        std::string_view rest = line.substr(delimiter.size());
        closing = rest.size() >= 2 && rest[0] == '-' && rest[1] == '-';
        if (closing) rest.remove_prefix(2);
        if (std::all_of(rest.begin(), rest.end(), is_blank)) return static_cast<int>(k);
    }
    return -1;
}

void MimeLineDecoder::on_boundary(std::size_t frame, bool closing) {
    // A part whose header block the boundary ends has an empty body.
    for (int guard = 0; mode_ == Mode::kHeader && guard < 4; ++guard) begin_entity();
    if (mode_ == Mode::kBody) close_leaf(true);
    while (frames_.size() > frame + 1) pop_frame();
    if (closing) {
        pop_frame();
        mode_ = Mode::kSkip;  // the epilogue
        return;
    }
    mode_ = Mode::kHeader;
    top_ = false;
    part_of_digest_ = frames_[frame].digest;
    block_.clear();
}

// The header block just read starts its body: a multipart, a message inside, or a leaf.
void MimeLineDecoder::begin_entity() {
    const EntityHeader header = read_entity_header(block_, part_of_digest_);
    part_of_digest_ = false;
    if (top_) {
        show_headers();
        message_.current_type = header.written_type;
        if (!header.is_multipart()) text_type_given_ = true;
    }
    top_ = false;
    block_.clear();
    if (header.is_multipart() && !header.boundary.empty() && frames_.size() < kMaxDepth) {
        Frame frame;
        frame.delimiter = "--" + header.boundary;
        frame.alternative = header.media == "multipart/alternative";
        frame.digest = header.media == "multipart/digest";
        frames_.push_back(std::move(frame));
        multipart_ = true;
        mode_ = Mode::kSkip;  // the preamble
        return;
    }
    if (header.media == "message/external-body") {
        // The body only says where the content is kept: nothing to show or extract.
        keep_text("[Attachment not extracted: " +
                      (header.name.empty() ? std::string() : header.name + " ") + "(" +
                      header.type() + ")]\n",
                  "text/plain");
        leaf_count_++;
        leaf_ = std::make_unique<Leaf>();
        mode_ = Mode::kBody;
        return;
    }
    if (header.is_message() && header.name.empty() &&
        header.encoding == TransferEncoding::kIdentity) {
        mode_ = Mode::kHeader;  // the header block of the message inside
        return;
    }
    open_leaf(header);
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
        std::string value = decode_header_text(field.value);
        const std::size_t first = value.find_first_not_of(' ');
        const std::size_t last = value.find_last_not_of(' ');
        *target = first == std::string::npos ? std::string()
                                             : value.substr(first, last - first + 1);
    }
}

void MimeLineDecoder::open_leaf(const EntityHeader& header) {
    ++leaf_count_;
    leaf_ = std::make_unique<Leaf>();
    Leaf& leaf = *leaf_;
    leaf.type = header.type();
    leaf.encoding = header.encoding;
    leaf.shown_text = header.is_shown_text();
    mode_ = Mode::kBody;
    if (!leaf.shown_text) {
        // A file: its bytes as they are, under its own name or one made up for it.
        leaf.name = header.name.empty() ? "part" + std::to_string(leaf_count_) +
                                              extension_for(header.media)
                                        : header.name;
        if (switches_.extract && sink_ != nullptr) {
            leaf.route = Route::kPart;
        } else {
            std::string note = "[Attachment not extracted: ";
            note += header.name.empty() ? leaf.type : header.name + " (" + leaf.type + ")";
            note += "]\n";
            keep_text(note, "text/plain");
        }
    } else {
        leaf.route = text_route(leaf.type, leaf.defer_frame);
        if (!is_utf8_charset(header.charset)) {
            auto converter = std::make_unique<platform::CharsetConverter>(header.charset);
            if (converter->valid()) leaf.converter = std::move(converter);
        }
        if (leaf.route == Route::kText) keep_text("", leaf.type);
    }
    if (leaf.encoding == TransferEncoding::kBase64) {
        decoded_ = std::make_unique<std::ostringstream>();
        base64_ = std::make_unique<Base64Decoder>(*decoded_);
    }
    part_.length = 0;
}

// Where a text of `type` goes: of alternatives, the one that suits the output is kept and any
// other waits in its multipart in case none suits better.
MimeLineDecoder::Route MimeLineDecoder::text_route(const std::string& type,
                                                   std::size_t& defer_frame) {
    for (std::size_t k = frames_.size(); k-- > 0;) {
        Frame& frame = frames_[k];
        if (!frame.alternative) continue;
        const char* preferred = switches_.html ? "text/html" : "text/plain";
        if (equals_ignoring_case(type, preferred)) {
            if (frame.preferred_given) return Route::kDrop;
            frame.preferred_given = true;
            return base_text_route();
        }
        if (frame.preferred_given) return Route::kDrop;
        frame.has_deferred = true;
        deferred_bytes_ -= frame.deferred.size();
        frame.deferred.clear();
        frame.deferred_type = type;
        defer_frame = k;
        return Route::kDefer;
    }
    return base_text_route();
}

// A text collected as a part when parts are collected from a multipart; else message text.
MimeLineDecoder::Route MimeLineDecoder::base_text_route() const {
    return switches_.extract && sink_ != nullptr && multipart_ ? Route::kPart : Route::kText;
}

void MimeLineDecoder::leaf_line(char* line, std::size_t length) {
    Leaf& leaf = *leaf_;
    if (leaf.route == Route::kDrop) return;
    if (leaf.encoding == TransferEncoding::kBase64) {
        // Padding ends the data: what follows it up to the boundary is not part of the body.
        if (leaf.base64_ended) return;
        const char* padding = static_cast<const char*>(std::memchr(line, '=', length));
        if (padding != nullptr) {
            leaf.base64_ended = true;
            length = static_cast<std::size_t>(padding - line);
        }
        if (length > 0) base64_->write(line, length);
        pass_decoded(kPartPiece);
        return;
    }
    if (leaf.encoding == TransferEncoding::kQuotedPrintable) {
        while (length > 0 && is_blank(line[length - 1])) --length;  // transport padding
        const bool soft_break = length > 0 && line[length - 1] == '=';
        if (soft_break) --length;
        give_waiting_line_end();
        leaf_bytes(std::string_view(line, qp_decode(line, length)));
        leaf.line_end_waiting = !soft_break;
        return;
    }
    give_waiting_line_end();
    leaf_bytes(std::string_view(line, length));
    leaf.line_end_waiting = true;
}

void MimeLineDecoder::give_waiting_line_end() {
    if (!leaf_->line_end_waiting) return;
    leaf_->line_end_waiting = false;
    leaf_bytes("\n");
}

// Decoded bytes of the leaf; a shown text is converted to UTF-8 with LF line ends and no NULs.
void MimeLineDecoder::leaf_bytes(std::string_view bytes) {
    Leaf& leaf = *leaf_;
    if (!leaf.shown_text) {
        route_bytes(bytes);
        return;
    }
    std::string converted;
    if (leaf.converter) {
        leaf.converter->convert(bytes, converted);
        bytes = converted;
    }
    std::string& out = decoded_scratch_;
    out.clear();
    for (const char c : bytes) {
        if (leaf.cr_waiting) {
            leaf.cr_waiting = false;
            if (c != '\n') out += '\r';
        }
        if (c == '\r') {
            leaf.cr_waiting = true;
        } else if (c != '\0') {
            out += c;
        }
    }
    route_bytes(out);
}

void MimeLineDecoder::route_bytes(std::string_view bytes) {
    Leaf& leaf = *leaf_;
    switch (leaf.route) {
        case Route::kText:
            keep(bytes);
            if (!bytes.empty()) leaf.last = bytes.back();
            break;
        case Route::kPart:
            part_.append(bytes.data(), bytes.size());
            if (part_.length > kPartPiece) pass_part_bytes(part_.length);
            break;
        case Route::kDefer: {
            // Texts waiting in all multipart alternatives together are held up to the ceiling.
            const std::size_t room =
                switches_.text_ceiling - std::min(switches_.text_ceiling, deferred_bytes_);
            const std::size_t taken = std::min(room, bytes.size());
            frames_[leaf.defer_frame].deferred.append(bytes.substr(0, taken));
            deferred_bytes_ += taken;
            break;
        }
        case Route::kDrop:
            break;
    }
}

// Hands the first `count` bytes of the part to the sink; the rest moves to the front.
void MimeLineDecoder::pass_part_bytes(std::size_t count) {
    if (count > 0) sink_->part_bytes(leaf_->name, leaf_->type, std::string_view(part_.data(), count));
    if (count < part_.length) std::memmove(part_.data(), part_.data() + count, part_.length - count);
    part_.length -= count;
}

// Moves the bytes decoded so far on once there are `at_least`.
void MimeLineDecoder::pass_decoded(std::size_t at_least) {
    const std::string_view bytes = decoded_->view();
    if (bytes.empty() || bytes.size() < at_least) return;
    leaf_bytes(bytes);
    decoded_->str(std::string());
}

void MimeLineDecoder::close_leaf(bool by_boundary) {
    Leaf& leaf = *leaf_;
    if (base64_) {
        base64_->finish();
        pass_decoded(1);
        base64_.reset();
        decoded_.reset();
    }
    // The line end before a boundary belongs to the boundary, not to a part or a deferred text;
    // the message text keeps it, as it ends every line.
    if (!by_boundary || leaf.route == Route::kText) give_waiting_line_end();
    if (leaf.converter) {
        std::string rest;
        leaf.converter->finish(rest);
        if (!rest.empty()) route_bytes(rest);
    }
    if (leaf.cr_waiting) {
        leaf.cr_waiting = false;
        route_bytes("\r");
    }
    if (leaf.route == Route::kText && leaf.last != '\n') keep("\n");  // every line ends
    if (leaf.route == Route::kPart) {
        pass_part_bytes(part_.length);
        sink_->part_end(leaf.name, leaf.type);
    }
    leaf_.reset();
    mode_ = Mode::kSkip;
}

void MimeLineDecoder::pop_frame() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    deferred_bytes_ -= frame.deferred.size();
    if (frame.alternative && !frame.preferred_given && frame.has_deferred) deliver_deferred(frame);
}

// An alternative without the part that suits the output shows the last other text it had.
void MimeLineDecoder::deliver_deferred(Frame& frame) {
    std::size_t defer_frame = 0;
    const Route route = text_route(frame.deferred_type, defer_frame);
    switch (route) {
        case Route::kText:
            keep_text(frame.deferred, frame.deferred_type);
            if (!frame.deferred.empty() && frame.deferred.back() != '\n') keep("\n");
            break;
        case Route::kPart:
            if (!frame.deferred.empty())
                sink_->part_bytes("", frame.deferred_type, frame.deferred);
            sink_->part_end("", frame.deferred_type);
            break;
        case Route::kDefer:
            deferred_bytes_ += frame.deferred.size();
            frames_[defer_frame].deferred = std::move(frame.deferred);
            break;
        case Route::kDrop:
            break;
    }
}

// Adds `bytes` to the message text; the first text shown there gives the message its type.
void MimeLineDecoder::keep_text(std::string_view bytes, const std::string& type) {
    if (!text_type_given_) {
        message_.current_type = type;
        text_type_given_ = true;
    }
    keep(bytes);
}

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
        for (int guard = 0; mode_ == Mode::kHeader && guard < 4; ++guard) begin_entity();
        if (mode_ == Mode::kBody) close_leaf(false);
        while (!frames_.empty()) pop_frame();
    }
    ByteBuffer& text = message_.text_buffer;
    if (message_.text_cut) {
        const std::string note =
            cut_note(std::string_view(text.data(), text.length), switches_.text_ceiling);
        text.append(note.data(), note.size());
    }
    text.terminate();
}
