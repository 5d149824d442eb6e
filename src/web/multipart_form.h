// MultipartForm: the reader of a multipart/form-data request body (the web compose form).
// Every ordinary field becomes a name=value entry of a FormFieldList; an uploaded file is saved
// in a fresh private directory below the data directory, and its path and content type become
// the entries zenmar_filename and zenmar_mimetype.
//
// The body must begin with its boundary declaration line (one or more '-', then boundary characters), and
// every part with its "Content-Disposition: form-data; name=..." line. Each byte is counted
// against the announced length, so nothing past the body is ever read. The reader's messages
// are HTML fragments ("<br>Error 3 getting field value\n") handed to a message sink at the
// moment they occur; the program writes them straight to standard output.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "web/body_input.h"
#include "web/form_field_list.h"

// Results of part_gets and part_read.
enum UploadStatus : int {
    kUploadMore = 0,      // part_gets: a line was read; part_read: buffer full, the part goes on
    kUploadComplete = 1,  // part_read: the delimiter ended the part and the body ("--" after it)
    kUploadNextPart = 2,  // part_read: the delimiter ended the part and another part follows
    kUploadError = 3,     // the body ended early, a line was too long, or a size was invalid
};

// Size of the line reader for the declaration, part headers and field lines: a line holds at
// most this many bytes minus one, its line end included.
inline constexpr std::size_t kUploadLineSize = 1024;
// Size of the line reader for what follows a delimiter inside file data ("--" or nothing).
inline constexpr std::size_t kBoundaryRestSize = 128;
// Longest boundary declaration line accepted.
inline constexpr std::size_t kMaxDeclarationLength = 61;
// Bytes of file data per part_read call.
inline constexpr std::size_t kFileChunkSize = 1024;
// Longest server file name (data directory, separator and sanitised client name).
inline constexpr std::size_t kMaxServerNameLength = 248;

// The field names under which the reader publishes the saved file; a form field of either
// name (in any letter case) is not stored.
inline constexpr char kSavedFileField[] = "zenmar_filename";
inline constexpr char kSavedTypeField[] = "zenmar_mimetype";

// The server's name for a client file name (often a whole client path): every blank, control
// character and each of $ % & * : < > ? [ \ ] | / becomes '_', and so does every '.' next to
// another '.' and a name that is a single '.'. The result has no separator and no "..".
std::string sanitize_upload_name(std::string_view client_name);

class MultipartForm {
public:
    using MessageSink = std::function<void(std::string_view)>;

    // `data_directory`: where the per-request upload directory is made.
    MultipartForm(BodyInput& input, MessageSink messages, std::string data_directory);

    // Reads the whole body into `fields` and saves the uploaded files. Stops at the first
    // failure after writing its message; the entries stored before it stay.
    void read(FormFieldList& fields);

    // Reads one line into `line`, its line end (LF, or CR LF) cut off. At most size - 1 bytes,
    // the line feed included, fit. Results: kUploadMore (0) a line was read; kUploadError when
    // the line is too long (no message), the body ended early (no message), or the announced
    // length was used up ("<b>part_gets: there is more data on stdin than CONTENT_LENGTH
    // indicates.\n").
    UploadStatus part_gets(std::string& line, std::size_t size);

    // Reads file data into `buffer` (of `size` bytes) up to the delimiter ("\r\n" and the
    // declaration), then the rest of the delimiter's line. Results: the data bytes stored, with
    // `status` 0 (buffer full, more data follows), 1 (delimiter, then "--": body complete),
    // 2 (delimiter, another part follows) or 3 with result 0 (size below the delimiter's
    // length, body ended early, announced length used up, or bad rest of line; each with its
    // message except the early end). Bytes that may begin a delimiter at the end of a full
    // buffer are held back for the next call, so a delimiter never spans two results and a
    // call never stores more than `size` bytes.
    std::size_t part_read(char* buffer, std::size_t size, std::string_view delimiter,
                          UploadStatus& status);

private:
    enum class Next { part, complete, stop };

    void message(std::string_view text);
    Next read_field(const std::string& name, FormFieldList& fields);
    Next read_file(const std::string& client_name, const std::string& first_line,
                   FormFieldList& fields);
    Next read_empty_file();
    bool begins_with_declaration(const std::string& line) const;

    BodyInput& input_;
    MessageSink messages_;
    std::string data_directory_;
    std::string working_directory_;   // only for the "Unable to open file" message
    std::string upload_directory_;    // made at the first file part
    std::string declaration_;
    std::string delimiter_;
    std::string closing_line_;
    std::size_t held_back_ = 0;       // delimiter bytes carried into the next part_read call
    std::string fallback_for_;        // the delimiter fallback_ was built for
    std::vector<std::size_t> fallback_;
};

// The program's reader: the body on standard input with the length of "CONTENT_LENGTH",
// messages straight to the process's standard output, uploads below the data directory.
void read_multipart_form(FormFieldList& fields);
