// MultipartParser: reads a multipart/form-data request body (the web compose form) part by
// part. It touches no file and writes nothing: it yields each part's headers, streams the
// part's body to a sink the caller gives, and reports the first failure as a FormError that
// says where the reading stopped and why.
//
// The body must begin with its boundary declaration line, and every part with its
// "Content-Disposition: form-data; name=..." line. Each byte is counted against the announced
// length of the BodyInput, so nothing past the body is ever read.
//
//     MultipartParser parser(input);
//     FormPart part;
//     while (parser.next_part(part))
//         if (!parser.read_body(sink)) break;
//     if (parser.error()) ...
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/body_input.h"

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
// Largest block of file data handed to a body sink.
inline constexpr std::size_t kFileChunkSize = 1024;

// Why a read failed.
enum class FormFault {
    line_too_long,         // a line needs kUploadLineSize bytes or more with its line end
    body_ended,            // the input ended before the announced length
    length_used_in_line,   // the announced length ran out inside a line
    length_used_in_data,   // the announced length ran out inside file data
    buffer_too_small,      // part_read was given a buffer shorter than its delimiter
    bad_declaration,       // the first line is no boundary declaration
};

// What was being read when it failed.
enum class FormStage {
    declaration,            // the body's first line
    disposition,            // a part's Content-Disposition line
    after_disposition,      // the line after it
    file_null_line,         // the empty line after a file part's Content-Type line
    field_value,            // the first line of a field's value
    field_boundary,         // a later line of a field's value, or its delimiter line
    file_data,              // file data, up to the delimiter
    file_boundary,          // the rest of the delimiter's line after file data
    empty_file_null_line,   // the empty line after an empty file input's headers
    empty_file_boundary,    // the lines of an empty file input up to its delimiter line
};

struct FormError {
    FormStage stage;
    FormFault fault;
    std::string line;  // bad_declaration: the refused first line
};

struct FormPart {
    enum class Kind { field, file, empty_file };
    Kind kind = Kind::field;
    std::string name;                         // the form field's name
    std::string filename;                     // file: the name the client gave
    std::optional<std::string> content_type;  // file: none without a Content-Type line
    // File: false when the form's closing line stood where the data should begin; the part has
    // no data at all (not even empty data) and the form ends with it.
    bool has_data = true;
};

class MultipartParser {
public:
    // Receives a part's body in order, in blocks of at most kFileChunkSize bytes (a field's
    // value: its lines and the "\n" between them).
    using BodySink = std::function<void(std::string_view)>;

    explicit MultipartParser(BodyInput& input);
    MultipartParser(const MultipartParser&) = delete;
    MultipartParser& operator=(const MultipartParser&) = delete;

    // Reads the next part's headers into `part` (the first call reads the declaration first;
    // a body not read yet is skipped). Results: true for a part; false when the form ended (its
    // closing line was read, or a part's first line is no Content-Disposition line: whatever
    // follows is not for this reader) or reading failed (error() says why).
    bool next_part(FormPart& part);

    // Reads the body of the part next_part gave, up to its delimiter line, and hands it to
    // `sink` (which may be empty). A field's value is its lines with each line end turned into
    // "\n", the line end before the delimiter left out; a file's data is every byte before the
    // "\r\n" of its delimiter; an empty file input has no body. Results: true when the body was
    // read whole (or no body was due); false when reading failed (error() says why).
    bool read_body(const BodySink& sink);

    // The failure that ended the reading; none while reading goes well.
    const std::optional<FormError>& error() const { return error_; }

    // Reads one line into `line`, its line end (LF, or CR LF) cut off. At most size - 1 bytes,
    // the line feed included, fit. Results: kUploadMore (0) a line was read; kUploadError when
    // the line is too long, the body ended early or the announced length was used up
    // (last_fault() says which).
    UploadStatus part_gets(std::string& line, std::size_t size);

    // Reads file data into `buffer` (of `size` bytes) up to the delimiter ("\r\n" and the
    // declaration), then the rest of the delimiter's line. Results: the data bytes stored, with
    // `status` 0 (buffer full, more data follows), 1 (delimiter, then "--": body complete),
    // 2 (delimiter, another part follows) or 3 with result 0 (size below the delimiter's
    // length, body ended early, announced length used up, or the rest of the line could not be
    // read; last_fault() says which). Bytes that may begin a delimiter at the end of a full
    // buffer are held back for the next call, so a delimiter never spans two results and a
    // call never stores more than `size` bytes.
    std::size_t part_read(char* buffer, std::size_t size, std::string_view delimiter,
                          UploadStatus& status);

    // Why the last part_gets or part_read call failed.
    FormFault last_fault() const { return fault_; }

private:
    enum class Due { declaration, headers, body, none };

    bool fail(FormStage stage);
    bool fail(FormStage stage, FormFault fault);
    bool read_line(std::string& line, FormStage stage);
    bool read_declaration();
    bool read_headers(FormPart& part);
    bool read_field(const BodySink& sink);
    bool read_file(const BodySink& sink);
    bool read_empty_file();
    bool end_of_part(bool last);
    bool end_at_delimiter_line(const std::string& line);
    bool begins_with_declaration(const std::string& line) const;
    UploadStatus fault(FormFault why);
    void prepare_fallback(std::string_view delimiter);

    BodyInput& input_;
    Due due_ = Due::declaration;
    FormPart::Kind body_kind_ = FormPart::Kind::field;
    std::optional<FormError> error_;
    FormFault fault_ = FormFault::body_ended;
    FormStage data_stage_ = FormStage::file_data;  // where the last part_read call failed
    std::string declaration_;
    std::string delimiter_;
    std::string closing_line_;
    std::size_t held_back_ = 0;       // delimiter bytes carried into the next part_read call
    std::string fallback_for_;        // the delimiter fallback_ was built for
    std::vector<std::size_t> fallback_;
};
