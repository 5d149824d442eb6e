// The header lines of a multipart/form-data body, read as the web compose form sends them:
// the boundary declaration that opens the body, the Content-Disposition line that opens every
// part, and the Content-Type line of a file part. Pure text functions; a line is looked at up
// to its first 0 byte, the way the form reader has always read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest boundary declaration line accepted.
inline constexpr std::size_t kMaxDeclarationLength = 61;

// A line as header text: up to its first 0 byte.
std::string_view header_text(const std::string& line);

// The declaration: a run of '-' followed by boundary characters (letters, digits and
// '()+_,-./:=? of MIME boundaries), no longer than kMaxDeclarationLength. Browsers of old sent
// dashes and digits; current ones also send letters ("----WebKitFormBoundary...").
bool valid_declaration(const std::string& line);

// What a part's first line says it is.
enum class DispositionKind {
    none,        // not a "Content-Disposition: form-data; name=..." line
    field,       // an ordinary field
    file,        // a file input with a file name
    empty_file,  // a file input left empty (filename="")
};

// Reads "Content-Disposition: form-data; name=\"N\"" and, for a file input,
// "; filename=\"F\"" (a blank in the pattern stands for any run of white space). `name` and
// `filename` receive N and F; a name or file name is at least one character other than '"'.
DispositionKind parse_disposition(const std::string& line, std::string& name,
                                  std::string& filename);

// "Content-Type: TYPE" gives TYPE, the first word after the colon.
bool parse_content_type(const std::string& line, std::string& type);
