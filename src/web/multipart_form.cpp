/*
 * Reads a multipart form from a request body into a field list and saves its files on the server.
 * The parser hands out one part at a time; read_part sends it to the field or file reader, which
 * pulls the body through a callback block by block. Those callbacks count bytes across the whole
 * form and throw to stop the parser in the middle of a body. Problems become HTML lines for the
 * message sink, and upload_refused_ records that a limit was exceeded, as opposed to other
 * failures.
 */
#include "web/multipart_form.h"

#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "reader/data_directory.h"
#include "web/form_part_header.h"
#include "web/upload_directory.h"
#include "web/request_limits.h"
#include "web/upload_file.h"

namespace {

// Longest working directory text the "Unable to open file" message shows.
constexpr std::size_t kMaxWorkingDirectory = 1024;

std::string escaped(std::string_view text) {
    return html_escape(text).c_str();
}

std::string working_directory_text() {
    std::string path;
    // A failure is returned as text in place of the path, since the result is only shown in
    // messages and must not stop the upload.
    if (const int error = platform::current_directory(path); error != 0)
        return "error-" + std::to_string(error) + "-on-call-to-getcwd-";
    if (path.size() >= kMaxWorkingDirectory)
        return "error-" + std::to_string(static_cast<int>(std::errc::result_out_of_range)) +
               "-on-call-to-getcwd-";
    return path;
}

// The names under which the reader itself publishes a saved file.
bool is_reserved_field(std::string_view name) {
    return equals_ignoring_case(name, kSavedFileField) ||
           equals_ignoring_case(name, kSavedTypeField);
}

// What the page says about the cause of a failed read, before it names the step.
std::string_view fault_text(FormFault fault) {
    switch (fault) {
    case FormFault::length_used_in_line:
        return "<b>part_gets: there is more data on stdin than CONTENT_LENGTH indicates.\n";
    case FormFault::length_used_in_data:
        return "<br>part_read: there is more data on stdin than CONTENT_LENGTH indicates.\n";
    case FormFault::buffer_too_small:
        return "<br>Invalid size parameter passed to part_read function\n\n";
    // These causes have no sentence of their own; the line naming the step, or the one for a bad
    // declaration, says enough.
    case FormFault::line_too_long:
    case FormFault::body_ended:
    case FormFault::bad_declaration:
        break;
    }
    return "";
}

std::string_view stage_text(FormStage stage) {
    switch (stage) {
    case FormStage::declaration: return "getting boundary declaration";
    case FormStage::disposition: return "getting Content-Disposition line";
    case FormStage::after_disposition: return "getting line after Content-Disposition line";
    case FormStage::file_null_line: return "getting null line for non-empty file";
    case FormStage::field_value: return "getting field value";
    case FormStage::field_boundary: return "getting part boundary after field value";
    case FormStage::file_data: return "returned from part_read while reading file data";
    case FormStage::file_boundary: return "getting part boundary after file boundary";
    case FormStage::empty_file_null_line: return "getting null line for empty file";
    case FormStage::empty_file_boundary: return "getting part boundary after empty file";
    }
    return "";
}

// Thrown out of the body sink to stop reading at a file beyond the upload limit.
struct UploadTooLarge {};
// Thrown out of the body sink to stop reading at text fields beyond their limit.
struct FieldsTooLarge {};
// One allowance for the text of all fields together, not for each field.
constexpr std::size_t kMaxFieldBytes = static_cast<std::size_t>(kMaxEncodedFormBytes);

std::string error_line(FormStage stage) {
    return "<br>Error " + std::to_string(static_cast<int>(kUploadError)) + " " +
           std::string(stage_text(stage)) + "\n";
}

// The page's messages for a failure of the parser, as one text.
std::string error_message(const FormError& error) {
    // The offending line is quoted from the request, so it is escaped; no step line follows.
    if (error.fault == FormFault::bad_declaration)
        return "<br>Error parsing boundary declaration: " + escaped(header_text(error.line)) + "\n";
    std::string text(fault_text(error.fault));
    text += error_line(error.stage);
    // The end of file data failed: the file reading itself reports it as well.
    if (error.stage == FormStage::file_boundary) text += error_line(FormStage::file_data);
    return text;
}

}  // namespace

MultipartForm::MultipartForm(BodyInput& input, MessageSink messages, std::string data_directory,
                             std::uint64_t upload_limit)
    : parser_(input),
      messages_(std::move(messages)),
      data_directory_(std::move(data_directory)),
      upload_limit_(upload_limit) {}

void MultipartForm::message(std::string_view text) {
    if (messages_) messages_(text);
}

void MultipartForm::read(FormFieldList& fields) {
    try {
        working_directory_ = working_directory_text();
        FormPart part;
        // Ends when the parser has no further part or when read_part gives up. The readers return
        // false without a message when the parser itself failed; its error is reported once, after
        // the loop.
        while (parser_.next_part(part))
            if (!read_part(part, fields)) break;
        if (parser_.error()) message(error_message(*parser_.error()));
    } catch (const std::bad_alloc&) {
        // Out of memory: the reading ends with what was stored.
    } catch (const std::length_error&) {
    }
}

bool MultipartForm::read_part(const FormPart& part, FormFieldList& fields) {
    // Parts of every kind count, including empty files, and the count is checked before the body
    // is read.
    if (++parts_ > kMaxFormFields) {
        upload_refused_ = true;
        message("<br>" + std::string(kTooManyFormFields) + "\n");
        return false;
    }
    switch (part.kind) {
    case FormPart::Kind::field: return read_field(part, fields);
    case FormPart::Kind::file: return read_file(part, fields);
    // An empty file is read past with no callback, so nothing is stored or created for it.
    case FormPart::Kind::empty_file: return parser_.read_body(nullptr);
    }
    return false;
}

bool MultipartForm::add_entry(FormFieldList& fields, const std::string& entry) {
    if (fields.add(entry) == 1) return true;
    message("<br>Environment variable set failed: " + escaped(entry) + "\n");
    return false;
}

bool MultipartForm::read_field(const FormPart& part, FormFieldList& fields) {
    std::string entry = part.name + "=";
    const std::size_t value_start = entry.size();
    try {
        if (!parser_.read_body([this, &entry](std::string_view block) {
                // Comparing with what is left avoids an overflowing sum; field_bytes_ never passes
                // the limit, so the subtraction cannot wrap. With 10 bytes left, a block of 11
                // throws before anything is appended.
                if (block.size() > kMaxFieldBytes - field_bytes_) throw FieldsTooLarge{};
                field_bytes_ += block.size();
                entry += block;
            }))
            return false;
    } catch (const FieldsTooLarge&) {
        upload_refused_ = true;
        message("<br>" + std::string(kFieldsTooLarge) + "\n");
        return false;
    }
    // A field whose first line is empty is not stored, whatever lines follow it.
    const bool empty = entry.size() == value_start || entry[value_start] == '\n';
    // Skipped fields still return true, so reading goes on; only a failed add_entry ends it. For
    // the name "a" and the value "\nx", value_start is 2 and entry[2] is the line break, so
    // nothing is stored. A reserved name is passed over because read_file alone sets those
    // entries.
    return empty || is_reserved_field(part.name) || add_entry(fields, entry);
}

bool MultipartForm::read_file(const FormPart& part, FormFieldList& fields) {
    if (!part.content_type)
        message("<br>Warning: No Content-Type found. Okay on Apple Macintosh Computers.\n");
    if (!part.has_data) return true;  // the form ended where the data should begin

    // The file name comes from the request, so it is reduced by sanitize_upload_name before it
    // becomes part of any path.
    const std::string base_name = sanitize_upload_name(part.filename);
    const std::string server_name = platform::join_path(data_directory_, base_name);
    if (server_name.size() > kMaxServerNameLength) {
        message("<br>File name too long on server (>248 characters). Server file name is: " +
                escaped(server_name) + "\n");
        return false;
    }
    // Made at the first file with data and reused for later files of the same form.
    if (upload_directory_.empty() && make_upload_directory(data_directory_, upload_directory_) != 1) {
        message("<br>Unable to open file on server for output:" + escaped(working_directory_) +
                "/" + escaped(server_name) + "\n");
        return false;
    }
    const std::string saved_name = platform::join_path(upload_directory_, base_name);
    // Both entries go in before the file is opened. A missing type is stored as an empty value.
    if (!add_entry(fields, std::string(kSavedFileField) + "=" + saved_name) ||
        !add_entry(fields, std::string(kSavedTypeField) + "=" + part.content_type.value_or("")))
        return false;
    UploadFile file(saved_name);
    if (!file.is_open()) {
        message("<br>Unable to open file on server for output:" + escaped(working_directory_) +
                "/" + escaped(file.path()) + "\n");
        return false;
    }
    return save_file_data(file);
}

bool MultipartForm::save_file_data(UploadFile& file) {
    bool written = true;
    bool complete = false;
    try {
        complete = parser_.read_body([this, &file, &written](std::string_view block) {
            // uploaded_ runs on over all files of the form. With a limit of 100 and 90 already
            // taken, a block of 11 is refused and not counted.
            if (block.size() > upload_limit_ - uploaded_) throw UploadTooLarge{};
            uploaded_ += block.size();
            // After a failed write the remaining blocks are still read and counted but no longer
            // written, so the parser reaches the end of the body.
            if (written) written = file.write(block);
        });
    } catch (const UploadTooLarge&) {
        file.discard();
        upload_refused_ = true;
        message("<br>Upload refused: larger than " + std::to_string(upload_limit_) + " bytes\n");
        return false;
    }
    // close() stands first so that it runs even after a failed write; the other order would skip
    // it.
    written = file.close() && written;
    if (complete && written) return true;
    file.discard();
    // Only a write failure is reported here. An incomplete body is the parser's error, which
    // read() reports.
    if (complete) message("<br>Unable to write file on server:" + escaped(file.path()) + "\n");
    return false;
}

// Ties the form to standard input and the announced content length. Messages are appended to what
// the caller's string already holds. False means a limit was exceeded; other failures show only in
// the messages.
bool read_multipart_form(FormFieldList& fields, std::uint64_t upload_limit,
                         std::string& messages) {
    BodyInput input(std::cin, announced_content_length());
    MultipartForm form(
        input, [&messages](std::string_view text) { messages += text; }, data_directory(),
        upload_limit);
    form.read(fields);
    return !form.upload_refused();
}
