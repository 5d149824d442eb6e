// The body of one part as MimeLineDecoder reads it: transfer encodings undone, shown texts
// made UTF-8 with LF line ends, and the bytes handed to the text, the part sink, a held-back
// alternative or nowhere.
#include "mime/mime_line_decoder.h"

#include <algorithm>
#include <cstring>

#include "mime/qp_decode.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Appends `bytes` of a shown text to `out`: CR LF becomes LF, a 0 byte goes. `cr_waiting`
// carries a CR at the end of one piece to the next.
void append_shown_text(std::string_view bytes, bool& cr_waiting, std::string& out) {
    for (const char c : bytes) {
        if (cr_waiting) {
            cr_waiting = false;
            if (c != '\n') out += '\r';
        }
        if (c == '\r') {
            cr_waiting = true;
        } else if (c != '\0') {
            out += c;
        }
    }
}

}  // namespace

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
    if (leaf.converter) {
        converted_.clear();
        leaf.converter->convert(bytes, converted_);
        bytes = converted_;
    }
    shown_.clear();
    append_shown_text(bytes, leaf.cr_waiting, shown_);
    route_bytes(shown_);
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
        converted_.clear();
        leaf.converter->finish(converted_);
        if (!converted_.empty()) route_bytes(converted_);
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
