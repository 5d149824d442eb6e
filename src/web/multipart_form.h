// MultipartForm: the web side of a multipart/form-data request body (the web compose form). It
// drives a MultipartParser over the body: every ordinary field becomes a name=value entry of a
// FormFieldList; an uploaded file is saved in a fresh private directory below the data
// directory, and its path and content type become the entries zenmar_filename and
// zenmar_mimetype.
//
// The files of one body may hold `upload_limit` bytes together. A file that would go beyond
// it is refused: its message is "<br>Upload refused: larger than N bytes\n" (N the limit), the
// file is deleted and the reading stops there, without reading the rest of the body.
//
// Its messages are HTML fragments ("<br>Error 3 getting field value\n") handed to a message
// sink at the moment they occur, so they stand in the page where the reading got to; the
// program writes them straight to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "web/body_input.h"
#include "web/form_field_list.h"
#include "web/multipart_parser.h"
#include "web/run_options.h"
#include "web/upload_file.h"

// Longest server file name (data directory, separator and sanitised client name).
inline constexpr std::size_t kMaxServerNameLength = 248;

// The field names under which the reader publishes the saved file; a form field of either
// name (in any letter case) is not stored.
inline constexpr char kSavedFileField[] = "zenmar_filename";
inline constexpr char kSavedTypeField[] = "zenmar_mimetype";

class MultipartForm {
public:
    using MessageSink = std::function<void(std::string_view)>;

    // `data_directory`: where the per-request upload directory is made.
    MultipartForm(BodyInput& input, MessageSink messages, std::string data_directory,
                  std::uint64_t upload_limit = kDefaultUploadLimit);

    // Reads the whole body into `fields` and saves the uploaded files. Stops at the first
    // failure after writing its message; the entries stored before it stay. A file whose data
    // did not arrive whole, or could not be written whole, is deleted again.
    void read(FormFieldList& fields);

    // True when the reading stopped at an upload beyond the limit, or at fields beyond theirs
    // (more than kMaxFormFields parts, or text fields of more than kMaxEncodedFormBytes
    // together: the message is then that refusal's line).
    bool upload_refused() const { return upload_refused_; }

private:
    void message(std::string_view text);
    bool read_part(const FormPart& part, FormFieldList& fields);
    bool read_field(const FormPart& part, FormFieldList& fields);
    bool read_file(const FormPart& part, FormFieldList& fields);
    bool save_file_data(UploadFile& file);
    bool add_entry(FormFieldList& fields, const std::string& entry);

    MultipartParser parser_;
    MessageSink messages_;
    std::string data_directory_;
    std::string working_directory_;  // only for the "Unable to open file" message
    std::string upload_directory_;   // made at the first file part
    std::uint64_t upload_limit_;     // bytes the files of this body may hold together
    std::uint64_t uploaded_ = 0;     // bytes of file data read so far
    std::size_t field_bytes_ = 0;    // bytes of text field values read so far
    std::size_t parts_ = 0;          // parts read so far
    bool upload_refused_ = false;
};

// The program's reader: the body on standard input with the length of "CONTENT_LENGTH",
// messages appended to `messages` (the page shows them after the header block), uploads below
// the data directory. Results: false when an upload was refused for its size.
bool read_multipart_form(FormFieldList& fields, std::uint64_t upload_limit,
                         std::string& messages);
