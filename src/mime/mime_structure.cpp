// The structure of a message as MimeLineDecoder follows it: header blocks that start bodies,
// the boundaries of open multiparts, and where the text of each part goes.
#include "mime/mime_line_decoder.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "mime/encoded_words.h"

namespace {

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

// The line that stands in the text for a file that is not extracted.
std::string not_extracted_note(const EntityHeader& header) {
    const std::string what =
        header.name.empty() ? header.type() : header.name + " (" + header.type() + ")";
    return "[Attachment not extracted: " + what + "]\n";
}

}  // namespace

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
    end_header_blocks();  // a part whose header block the boundary ends has an empty body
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
// Header blocks still open end here: each starts its (empty) body. A message inside a message
// opens one more block, so this takes a few rounds at most.
void MimeLineDecoder::end_header_blocks() {
    for (int round = 0; mode_ == Mode::kHeader && round < 4; ++round) begin_entity();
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
    if (header.is_message() && header.name.empty() &&
        header.encoding == TransferEncoding::kIdentity) {
        mode_ = Mode::kHeader;  // the header block of the message inside
        return;
    }
    open_leaf(header);
}
void MimeLineDecoder::open_leaf(const EntityHeader& header) {
    ++leaf_count_;
    leaf_ = std::make_unique<Leaf>();
    Leaf& leaf = *leaf_;
    leaf.type = header.type();
    leaf.encoding = header.encoding;
    leaf.shown_text = header.is_shown_text();
    mode_ = Mode::kBody;
    if (header.media == "message/external-body") {
        // The body only says where the content is kept: nothing to show or extract.
        leaf.shown_text = false;
        keep_text(not_extracted_note(header), "text/plain");
    } else if (!leaf.shown_text) {
        // A file: its bytes as they are, under its own name or one made up for it.
        leaf.name = header.name.empty() ? "part" + std::to_string(leaf_count_) +
                                              extension_for(header.media)
                                        : header.name;
        if (switches_.extract && sink_ != nullptr) {
            leaf.route = Route::kPart;
        } else {
            keep_text(not_extracted_note(header), "text/plain");
        }
    } else {
        leaf.route = text_route(leaf.type, leaf.defer_frame);
        if (!is_utf8_charset(header.charset)) {
            platform::CharsetConverter converter(header.charset);
            if (converter.valid()) leaf.converter = std::move(converter);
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
