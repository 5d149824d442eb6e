// MultipartForm: the web side of a multipart/form-data request body (the web compose form). It
// drives a MultipartParser over the body: every ordinary field becomes a name=value entry of a
// FormFieldList; an uploaded file is saved in a fresh private directory below the data
// directory, and its path and content type become the entries zenmar_filename and
// zenmar_mimetype.
//
// Its messages are HTML fragments ("<br>Error 3 getting field value\n") handed to a message
// sink at the moment they occur, so they stand in the page where the reading got to; the
// program writes them straight to standard output.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "web/body_input.h"
#include "web/form_field_list.h"
#include "web/multipart_parser.h"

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
    MultipartForm(BodyInput& input, MessageSink messages, std::string data_directory);

    // Reads the whole body into `fields` and saves the uploaded files. Stops at the first
    // failure after writing its message; the entries stored before it stay. A file whose data
    // did not arrive whole, or could not be written whole, is deleted again.
    void read(FormFieldList& fields);

private:
    void message(std::string_view text);
    bool read_part(const FormPart& part, FormFieldList& fields);
    bool read_field(const FormPart& part, FormFieldList& fields);
    bool read_file(const FormPart& part, FormFieldList& fields);
    bool add_entry(FormFieldList& fields, const std::string& entry);

    MultipartParser parser_;
    MessageSink messages_;
    std::string data_directory_;
    std::string working_directory_;  // only for the "Unable to open file" message
    std::string upload_directory_;   // made at the first file part
};

// The program's reader: the body on standard input with the length of "CONTENT_LENGTH",
// messages straight to the process's standard output, uploads below the data directory.
void read_multipart_form(FormFieldList& fields);
