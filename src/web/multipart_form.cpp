#include "web/multipart_form.h"

#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/ascii_case.h"
#include "core/shared_string.h"
#include "core/text_helpers.h"
#include "platform/console.h"
#include "platform/files.h"
#include "reader/data_directory.h"
#include "web/upload_directory.h"

namespace {

// Longest working directory text the "Unable to open file" message shows.
constexpr std::size_t kMaxWorkingDirectory = 1024;
// Stream buffer of a saved upload file: the data reaches the disk in blocks of this size.
constexpr std::size_t kSaveBufferSize = 64 * 1024;

std::string escaped(std::string_view text) {
    return html_escape(text).c_str();
}

std::string status_message(const char* before, UploadStatus status, const char* after) {
    return std::string(before) + std::to_string(static_cast<int>(status)) + after;
}

std::string working_directory_text() {
    std::error_code error;
    std::string path = std::filesystem::current_path(error).string();
    if (error) return "error-" + std::to_string(error.value()) + "-on-call-to-getcwd-";
    if (path.size() >= kMaxWorkingDirectory)
        return "error-" + std::to_string(static_cast<int>(std::errc::result_out_of_range)) +
               "-on-call-to-getcwd-";
    return path;
}

// A header line as text: up to its first 0 byte.
std::string_view header_text(const std::string& line) {
    return std::string_view(line.c_str());
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A cursor over a header line that matches literal text where a blank stands for any run of
// white space (none included), and takes runs of characters other than '"'.
struct HeaderCursor {
    std::string_view text;
    std::size_t at = 0;

    bool literal(std::string_view expected) {
        for (char c : expected) {
            if (c == ' ') {
                while (at < text.size() && is_space(text[at])) ++at;
            } else {
                if (at >= text.size() || text[at] != c) return false;
                ++at;
            }
        }
        return true;
    }
    bool unquoted(std::string& out) {
        std::size_t start = at;
        while (at < text.size() && text[at] != '"') ++at;
        if (at == start) return false;
        out.assign(text.substr(start, at - start));
        return true;
    }
    bool word(std::string& out) {
        while (at < text.size() && is_space(text[at])) ++at;
        std::size_t start = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        if (at == start) return false;
        out.assign(text.substr(start, at - start));
        return true;
    }
};

enum class PartKind { none, field, file, empty_file };

// Reads the part's first line: "Content-Disposition: form-data; name=\"N\"" and, for a file
// input, "; filename=\"F\"".
PartKind parse_disposition(const std::string& line, std::string& name, std::string& filename) {
    std::string_view text = header_text(line);
    HeaderCursor cursor{text};
    if (!cursor.literal("Content-Disposition: form-data; name=\"") || !cursor.unquoted(name))
        return PartKind::none;
    if (cursor.literal("\"; filename=\"") && cursor.unquoted(filename)) return PartKind::file;
    return text.find("filename=\"\"") != std::string_view::npos ? PartKind::empty_file
                                                               : PartKind::field;
}

// "Content-Type: TYPE" gives TYPE, the first word after the colon.
bool parse_content_type(const std::string& line, std::string& type) {
    HeaderCursor cursor{header_text(line)};
    return cursor.literal("Content-Type: ") && cursor.word(type);
}

// The declaration: one or more '-' followed by a decimal digit, and no longer than the limit.
// A run of '-' followed by boundary characters (letters, digits and '()+_,-./:=? of MIME
// boundaries). Browsers of old sent dashes and digits; current ones also send letters
// ("----WebKitFormBoundary..."), which must be read as well.
bool valid_declaration(const std::string& line) {
    if (line.size() > kMaxDeclarationLength) return false;
    std::size_t dashes = 0;
    while (dashes < line.size() && line[dashes] == '-') ++dashes;
    if (dashes == 0 || dashes == line.size()) return false;
    for (std::size_t i = dashes; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!std::isalnum(c) && std::strchr("'()+_,-./:=?", c) == nullptr) return false;
    }
    return true;
}

// The names under which the reader itself publishes a saved file.
bool is_reserved_field(std::string_view name) {
    return equals_ignoring_case(name, kSavedFileField) || equals_ignoring_case(name, kSavedTypeField);
}

class SavedFile {
public:
    explicit SavedFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
        if (file_ == nullptr) return;
        buffer_.resize(kSaveBufferSize);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    }
    ~SavedFile() { close(); }
    SavedFile(const SavedFile&) = delete;
    SavedFile& operator=(const SavedFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    bool write(const char* data, std::size_t length) {
        return length == 0 || std::fwrite(data, 1, length, file_) == length;
    }
    bool close() {
        if (file_ == nullptr) return true;
        bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_;
    std::vector<char> buffer_;  // the stream's buffer, alive until the file is closed
};

}  // namespace

std::string sanitize_upload_name(std::string_view client_name) {
    std::string name(client_name);
    for (char& c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '_';
            continue;
        }
        switch (c) {
        case ' ': case '$': case '%': case '&': case '*': case ':': case '<': case '>':
        case '?': case '[': case '\\': case ']': case '|': case '/':
            c = '_';
            break;
        default:
            break;
        }
    }
    // No ".." may survive, and "." alone would name the directory itself.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '.') continue;
        bool next_to_dot = (i > 0 && client_name[i - 1] == '.') ||
                           (i + 1 < client_name.size() && client_name[i + 1] == '.');
        if (next_to_dot) name[i] = '_';
    }
    if (name == ".") name = "_";
    return name;
}

MultipartForm::MultipartForm(BodyInput& input, MessageSink messages, std::string data_directory)
    : input_(input), messages_(std::move(messages)), data_directory_(std::move(data_directory)) {}

void MultipartForm::message(std::string_view text) {
    if (messages_) messages_(text);
}

UploadStatus MultipartForm::part_gets(std::string& line, std::size_t size) {
    line.clear();
    for (;;) {
        if (input_.exhausted()) {
            message("<b>part_gets: there is more data on stdin than CONTENT_LENGTH indicates.\n");
            return kUploadError;
        }
        if (line.size() + 1 >= size) return kUploadError;
        int c = input_.get();
        if (c < 0) return kUploadError;  // the body ended before its announced length
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return kUploadMore;
        }
        line.push_back(static_cast<char>(c));
    }
}

std::size_t MultipartForm::part_read(char* buffer, std::size_t size, std::string_view delimiter,
                                     UploadStatus& status) {
    const std::size_t length = delimiter.size();
    if (length == 0 || length > size) {
        message("<br>Invalid size parameter passed to part_read function\n\n");
        held_back_ = 0;
        status = kUploadError;
        return 0;
    }
    // fallback[k - 1]: how much of the delimiter is still matched when a match of k bytes
    // fails, so a delimiter that begins inside a false partial one is still found.
    if (delimiter != fallback_for_) {
        fallback_for_ = delimiter;
        fallback_.assign(length, 0);
        for (std::size_t i = 1, k = 0; i < length; ++i) {
            while (k > 0 && delimiter[i] != delimiter[k]) k = fallback_[k - 1];
            if (delimiter[i] == delimiter[k]) ++k;
            fallback_[i] = k;
        }
    }
    const std::vector<std::size_t>& fallback = fallback_;

    // Bytes held back by the previous call were the delimiter's first bytes.
    std::size_t matched = held_back_ < length ? held_back_ : 0;
    held_back_ = 0;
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
            std::size_t copied = input_.take_until(delimiter[0], buffer + stored, size - stored);
            stored += copied;
            if (copied > 0) continue;
        }
        int c = input_.get();
        if (c < 0) {  // the body ended before its announced length
            status = kUploadError;
            return 0;
        }
        char byte = static_cast<char>(c);
        buffer[stored++] = byte;
        while (matched > 0 && byte != delimiter[matched]) matched = fallback[matched - 1];
        if (byte == delimiter[matched]) ++matched;
        if (matched == length) {
            std::string rest;
            UploadStatus rest_status = part_gets(rest, kBoundaryRestSize);
            if (rest_status != kUploadMore) {
                message(status_message("<br>Error ", rest_status,
                                       " getting part boundary after file boundary\n"));
                status = kUploadError;
                return 0;
            }
            status = rest == "--" ? kUploadComplete : kUploadNextPart;
            return stored - length;
        }
    }
    message("<br>part_read: there is more data on stdin than CONTENT_LENGTH indicates.\n");
    status = kUploadError;
    return 0;
}

bool MultipartForm::begins_with_declaration(const std::string& line) const {
    return header_text(line).substr(0, declaration_.size()) == declaration_;
}

void MultipartForm::read(FormFieldList& fields) {
    try {
        working_directory_ = working_directory_text();
        std::string line;
        UploadStatus status = part_gets(line, kUploadLineSize);
        if (status != kUploadMore) {
            message(status_message("<br>Error ", status, " getting boundary declaration\n"));
            return;
        }
        if (!valid_declaration(line)) {
            message("<br>Error parsing boundary declaration: " + escaped(header_text(line)) +
                    "\n");
            return;
        }
        declaration_ = line;
        delimiter_ = "\r\n" + declaration_;
        closing_line_ = declaration_ + "--";

        for (;;) {
            status = part_gets(line, kUploadLineSize);
            if (status != kUploadMore) {
                message(status_message("<br>Error ", status, " getting Content-Disposition line\n"));
                return;
            }
            std::string name, client_name;
            PartKind kind = parse_disposition(line, name, client_name);
            if (kind == PartKind::none) return;  // nothing more this reader expects
            status = part_gets(line, kUploadLineSize);
            if (status != kUploadMore) {
                message(status_message("<br>Error ", status,
                                       " getting line after Content-Disposition line\n"));
                return;
            }
            Next next = Next::stop;
            switch (kind) {
            case PartKind::field: next = read_field(name, fields); break;
            case PartKind::file: next = read_file(client_name, line, fields); break;
            case PartKind::empty_file: next = read_empty_file(); break;
            case PartKind::none: break;
            }
            if (next != Next::part) return;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the reading ends with what was stored.
    } catch (const std::length_error&) {
    }
}

MultipartForm::Next MultipartForm::read_field(const std::string& name, FormFieldList& fields) {
    std::string entry = name + "=";
    std::string line;
    UploadStatus status = part_gets(line, kUploadLineSize);
    if (status != kUploadMore) {
        message(status_message("<br>Error ", status, " getting field value\n"));
        return Next::stop;
    }
    bool empty = line.empty();
    entry += line;
    for (;;) {
        status = part_gets(line, kUploadLineSize);
        if (status != kUploadMore) {
            message(status_message("<br>Error ", status, " getting part boundary after field value\n"));
            return Next::stop;
        }
        if (begins_with_declaration(line)) break;
        entry += '\n';
        entry += line;
    }
    if (!empty && !is_reserved_field(name) && fields.add(entry) != 1) {
        message("<br>Environment variable set failed: " + escaped(entry) + "\n");
        return Next::stop;
    }
    return header_text(line) == closing_line_ ? Next::complete : Next::part;
}

MultipartForm::Next MultipartForm::read_file(const std::string& client_name,
                                             const std::string& first_line,
                                             FormFieldList& fields) {
    std::string line = first_line;
    std::string type;
    if (parse_content_type(line, type)) {
        UploadStatus status = part_gets(line, kUploadLineSize);
        if (status != kUploadMore) {
            message(status_message("<br>Error ", status, " getting null line for non-empty file\n"));
            return Next::stop;
        }
    } else {
        message("<br>Warning: No Content-Type found. Okay on Apple Macintosh Computers.\n");
    }
    if (header_text(line) == closing_line_) return Next::complete;

    const std::string base_name = sanitize_upload_name(client_name);
    const std::string server_name = data_directory_ + "/" + base_name;
    if (server_name.size() > kMaxServerNameLength) {
        message("<br>File name too long on server (>248 characters). Server file name is: " +
                escaped(server_name) + "\n");
        return Next::stop;
    }
    if (upload_directory_.empty() && make_upload_directory(data_directory_, upload_directory_) != 1) {
        message("<br>Unable to open file on server for output:" + escaped(working_directory_) +
                "/" + escaped(server_name) + "\n");
        return Next::stop;
    }
    const std::string saved_name = upload_directory_ + "/" + base_name;
    for (const std::string& entry : {std::string(kSavedFileField) + "=" + saved_name,
                                     std::string(kSavedTypeField) + "=" + type}) {
        if (fields.add(entry) != 1) {
            message("<br>Environment variable set failed: " + escaped(entry) + "\n");
            return Next::stop;
        }
    }

    SavedFile file(saved_name);
    if (!file.is_open()) {
        message("<br>Unable to open file on server for output:" + escaped(working_directory_) +
                "/" + escaped(saved_name) + "\n");
        return Next::stop;
    }
    std::vector<char> chunk(kFileChunkSize);
    UploadStatus status = kUploadMore;
    bool written = true;
    do {
        std::size_t count = part_read(chunk.data(), chunk.size(), delimiter_, status);
        if (status != kUploadError && written) written = file.write(chunk.data(), count);
    } while (status == kUploadMore);
    written = file.close() && written;
    if (status == kUploadError || !written) {
        // An incomplete file must not travel as the attachment.
        platform::remove_file(saved_name.c_str());
        if (status == kUploadError)
            message(status_message("<br>Error ", kUploadError,
                                   " returned from part_read while reading file data\n"));
        else
            message("<br>Unable to write file on server:" + escaped(saved_name) + "\n");
        return Next::stop;
    }
    return status == kUploadComplete ? Next::complete : Next::part;
}

MultipartForm::Next MultipartForm::read_empty_file() {
    // The rest of the part's headers (a browser may send a Content-Type), the empty line and the
    // empty data, up to the delimiter line.
    std::string line;
    UploadStatus status = part_gets(line, kUploadLineSize);
    if (status != kUploadMore) {
        message(status_message("<br>Error ", status, " getting null line for empty file\n"));
        return Next::stop;
    }
    do {
        status = part_gets(line, kUploadLineSize);
        if (status != kUploadMore) {
            message(status_message("<br>Error ", status, " getting part boundary after empty file\n"));
            return Next::stop;
        }
    } while (!begins_with_declaration(line));
    return header_text(line) == closing_line_ ? Next::complete : Next::part;
}

void read_multipart_form(FormFieldList& fields) {
    BodyInput input(std::cin, announced_content_length());
    MultipartForm form(
        input,
        [](std::string_view text) {
            platform::write_stdout_direct(text.data(), static_cast<unsigned long>(text.size()));
        },
        data_directory());
    form.read(fields);
    std::cout.flush();
}
