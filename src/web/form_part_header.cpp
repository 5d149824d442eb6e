/*
 * Recognises the lines of a multipart body by their layout. For the two header lines a
 * HeaderCursor walks along the text: each successful match leaves it just behind what it took, and
 * the next match goes on from there, so the order of the calls spells out the expected line. The
 * boundary declaration is checked character by character without it.
 */
#include "web/form_part_header.h"

#include <cctype>
#include <cstring>

namespace {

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
                // Other characters must match exactly, letter case included. A mismatch does not
                // move the cursor back to where the call began.
                if (at >= text.size() || text[at] != c) return false;
                ++at;
            }
        }
        return true;
    }
    // Stops at the closing '"' without taking it, so the pattern that follows has to begin with
    // that quote.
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

}  // namespace

// The view points into `line` and holds only while that string lives unchanged.
std::string_view header_text(const std::string& line) { return std::string_view(line.c_str()); }

bool valid_declaration(const std::string& line) {
    if (line.size() > kMaxDeclarationLength) return false;
    std::size_t dashes = 0;
    while (dashes < line.size() && line[dashes] == '-') ++dashes;
    // Needs both parts: "--" and "x1" are refused, "--x1" passes.
    if (dashes == 0 || dashes == line.size()) return false;
    for (std::size_t i = dashes; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (!std::isalnum(c) && std::strchr("'()+_,-./:=?", c) == nullptr) return false;
    }
    return true;
}

// `filename` is written only for a file; otherwise it keeps what the caller had in it.
DispositionKind parse_disposition(const std::string& line, std::string& name,
                                  std::string& filename) {
    std::string_view text = header_text(line);
    HeaderCursor cursor{text};
    if (!cursor.literal("Content-Disposition: form-data; name=\"") || !cursor.unquoted(name))
        return DispositionKind::none;
    if (cursor.literal("\"; filename=\"") && cursor.unquoted(filename))
        return DispositionKind::file;
    // The failed match may have moved the cursor, so the whole line is searched. With filename=""
    // the pattern matches, but no character precedes the closing quote, and the case ends up here.
    return text.find("filename=\"\"") != std::string_view::npos ? DispositionKind::empty_file
                                                               : DispositionKind::field;
}

bool parse_content_type(const std::string& line, std::string& type) {
    HeaderCursor cursor{header_text(line)};
    return cursor.literal("Content-Type: ") && cursor.word(type);
}
