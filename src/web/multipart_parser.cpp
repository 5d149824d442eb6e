/*
 * Walks the body as a small state machine: due_ names what comes next, and the form's end or a
 * failure sets it to none for good. Headers, field values and empty file inputs are read by lines
 * through part_gets, file data by blocks through part_read, which finds the delimiter even across
 * block borders. Both leave the cause of a failure in fault_, to which the calling step adds its
 * stage to form error_.
 */
#include "web/multipart_parser.h"

#include <utility>

#include "web/form_part_header.h"

namespace {

void emit(const MultipartParser::BodySink& sink, std::string_view block) {
    if (sink && !block.empty()) sink(block);
}

}  // namespace

MultipartParser::MultipartParser(BodyInput& input) : input_(input) {}

bool MultipartParser::next_part(FormPart& part) {
    if (due_ == Due::declaration && !read_declaration()) return false;
    // A body the caller passed over must still be read, as the next headers stand behind it; emit
    // ignores the empty sink.
    if (due_ == Due::body && !read_body(nullptr)) return false;
    if (due_ != Due::headers) return false;
    return read_headers(part);
}

bool MultipartParser::read_body(const BodySink& sink) {
    // With nothing due, the result is true after a clean end and false after a failure.
    if (due_ != Due::body) return !error_;
    switch (body_kind_) {
    case FormPart::Kind::field: return read_field(sink);
    case FormPart::Kind::file: return read_file(sink);
    case FormPart::Kind::empty_file: return read_empty_file();
    }
    return false;
}

bool MultipartParser::fail(FormStage stage) { return fail(stage, fault_); }

bool MultipartParser::fail(FormStage stage, FormFault fault) {
    error_ = FormError{stage, fault, {}};
    due_ = Due::none;
    return false;
}

bool MultipartParser::read_line(std::string& line, FormStage stage) {
    return part_gets(line, kUploadLineSize) == kUploadMore || fail(stage);
}

bool MultipartParser::read_declaration() {
    std::string line;
    if (!read_line(line, FormStage::declaration)) return false;
    if (!valid_declaration(line)) {
        fail(FormStage::declaration, FormFault::bad_declaration);
        error_->line = std::move(line);
        return false;
    }
    declaration_ = line;
    // A first line "--abc" gives the delimiter "\r\n--abc" and the closing line "--abc--". The
    // line end belongs to the delimiter, so it is not handed out as file data.
    delimiter_ = "\r\n" + declaration_;
    closing_line_ = declaration_ + "--";
    due_ = Due::headers;
    return true;
}

bool MultipartParser::read_headers(FormPart& part) {
    std::string line;
    if (!read_line(line, FormStage::disposition)) return false;
    part = FormPart{};
    const DispositionKind kind = parse_disposition(line, part.name, part.filename);
    if (kind == DispositionKind::none) {
        due_ = Due::none;  // nothing more this reader expects
        return false;
    }
    if (!read_line(line, FormStage::after_disposition)) return false;
    part.kind = kind == DispositionKind::field        ? FormPart::Kind::field
                : kind == DispositionKind::empty_file ? FormPart::Kind::empty_file
                                                      : FormPart::Kind::file;
    if (part.kind == FormPart::Kind::file) {
        if (std::string type; parse_content_type(line, type)) {
            part.content_type = std::move(type);
            if (!read_line(line, FormStage::file_null_line)) return false;
        }
        // With due_ at none, read_body then returns true without calling the sink.
        if (header_text(line) == closing_line_) {
            part.has_data = false;
            due_ = Due::none;
            return true;
        }
    }
    body_kind_ = part.kind;
    due_ = Due::body;
    return true;
}

bool MultipartParser::read_field(const BodySink& sink) {
    std::string line;
    if (!read_line(line, FormStage::field_value)) return false;
    emit(sink, line);
    for (;;) {
        if (!read_line(line, FormStage::field_boundary)) return false;
        if (begins_with_declaration(line)) break;
        // The line feed waits until the next line proves to be value: "a", "b", "--abc" give "a",
        // "\n", "b" and nothing after it.
        emit(sink, "\n");
        emit(sink, line);
    }
    return end_at_delimiter_line(line);
}

bool MultipartParser::read_file(const BodySink& sink) {
    // read_line lets through at most 1022 characters, so the delimiter has at most 1024 and fits
    // this buffer.
    std::vector<char> chunk(kFileChunkSize);
    UploadStatus status = kUploadMore;
    do {
        std::size_t count = part_read(chunk.data(), chunk.size(), delimiter_, status);
        // Blocks handed out before a later failure are not taken back; the caller must discard
        // them when read_body returns false.
        if (status != kUploadError) emit(sink, std::string_view(chunk.data(), count));
    } while (status == kUploadMore);
    if (status == kUploadError) return fail(data_stage_);
    return end_of_part(status == kUploadComplete);
}

bool MultipartParser::read_empty_file() {
    // The rest of the part's headers (a browser may send a Content-Type), the empty line and the
    // empty data, up to the delimiter line.
    std::string line;
    // After a Content-Type line this is the empty line; without one it is already the empty data,
    // and the loop meets the delimiter line at once.
    if (!read_line(line, FormStage::empty_file_null_line)) return false;
    do {
        if (!read_line(line, FormStage::empty_file_boundary)) return false;
    } while (!begins_with_declaration(line));
    return end_at_delimiter_line(line);
}

bool MultipartParser::end_of_part(bool last) {
    due_ = last ? Due::none : Due::headers;
    return true;
}

bool MultipartParser::end_at_delimiter_line(const std::string& line) {
    return end_of_part(header_text(line) == closing_line_);
}

bool MultipartParser::begins_with_declaration(const std::string& line) const {
    return header_text(line).substr(0, declaration_.size()) == declaration_;
}

UploadStatus MultipartParser::fault(FormFault why) {
    fault_ = why;
    return kUploadError;
}

UploadStatus MultipartParser::part_gets(std::string& line, std::size_t size) {
    line.clear();
    for (;;) {
        // Checked before each byte, so a last line without a line feed fails, the closing line
        // included.
        if (input_.exhausted()) return fault(FormFault::length_used_in_line);
        if (line.size() + 1 >= size) return fault(FormFault::line_too_long);
        int c = input_.get();
        if (c < 0) return fault(FormFault::body_ended);
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return kUploadMore;
        }
        line.push_back(static_cast<char>(c));
    }
}

void MultipartParser::prepare_fallback(std::string_view delimiter) {
    // fallback_[k - 1]: how much of the delimiter is still matched when a match of k bytes
    // fails, so a delimiter that begins inside a false partial one is still found.
    if (delimiter == fallback_for_) return;
    fallback_for_ = delimiter;
    // For "aab" the table is 0, 1, 0: in "aaab" the third a breaks a match of 2, falls back to 1
    // and extends it to 2 again, so the b completes the delimiter.
    fallback_.assign(delimiter.size(), 0);
    for (std::size_t i = 1, k = 0; i < delimiter.size(); ++i) {
        while (k > 0 && delimiter[i] != delimiter[k]) k = fallback_[k - 1];
        if (delimiter[i] == delimiter[k]) ++k;
        fallback_[i] = k;
    }
}

std::size_t MultipartParser::part_read(char* buffer, std::size_t size, std::string_view delimiter,
                                       UploadStatus& status) {
    const std::size_t length = delimiter.size();
    data_stage_ = FormStage::file_data;
    // Keeps delimiter[0] valid and makes every full buffer yield at least one byte, since fewer
    // than `length` bytes are held back.
    if (length == 0 || length > size) {
        held_back_ = 0;
        status = fault(FormFault::buffer_too_small);
        return 0;
    }
    prepare_fallback(delimiter);

    // Bytes held back by the previous call were the delimiter's first bytes.
    std::size_t matched = held_back_ < length ? held_back_ : 0;
    held_back_ = 0;
    // Held bytes equal the delimiter's start, so only their count is kept; successive calls for
    // one part must pass the same delimiter.
    for (std::size_t i = 0; i < matched; ++i) buffer[i] = delimiter[i];
    std::size_t stored = matched;

    while (!input_.exhausted()) {
        if (stored == size) {
            // Full: hand out what cannot belong to a delimiter, hold back the rest.
            held_back_ = matched;
            status = kUploadMore;
            return stored - matched;
        }
        if (matched == 0) {
            // With no match under way only the delimiter's first byte matters, so other bytes are
            // taken in runs. A count of 0 leaves the next byte, or the input's end, to get().
            std::size_t copied = input_.take_until(delimiter[0], buffer + stored, size - stored);
            stored += copied;
            if (copied > 0) continue;
        }
        int c = input_.get();
        if (c < 0) {
            status = fault(FormFault::body_ended);
            return 0;
        }
        char byte = static_cast<char>(c);
        buffer[stored++] = byte;
        while (matched > 0 && byte != delimiter[matched]) matched = fallback_[matched - 1];
        if (byte == delimiter[matched]) ++matched;
        if (matched == length) {
            std::string rest;
            if (part_gets(rest, kBoundaryRestSize) != kUploadMore) {
                data_stage_ = FormStage::file_boundary;
                status = kUploadError;
                return 0;
            }
            status = rest == "--" ? kUploadComplete : kUploadNextPart;
            // The delimiter was stored along with the data: "hi\r\n--abc" stores 9 bytes, less 7
            // leaves 2.
            return stored - length;
        }
    }
    status = fault(FormFault::length_used_in_data);
    return 0;
}
