/*
 * Splits a structured header value into a leading word and a list of parameters, then looks
 * parameters up in that list. Parsing moves one index, `at`, through the field: each helper starts
 * there and leaves it just past what it consumed, and every round of the parameter loop ends on a
 * ';' or at the end. Charsets and percent-encoding are left alone until lookup, where
 * parameter_text tries the extended form first and falls back to the plain one.
 */
#include "mime/mime_parameters.h"

#include <algorithm>
#include <map>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "mime/encoded_words.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Blanks and comments ("(...)", nested, with backslash escapes) from `at` on.
void skip_blanks_and_comments(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        if (is_blank(text[at])) {
            ++at;
        } else if (text[at] == '(') {
            // Depth counts open parentheses, so "(a (b) c)" is skipped as one comment. One that is
            // never closed swallows the rest of the text.
            int depth = 0;
            while (at < text.size()) {
                const char c = text[at++];
                if (c == '\\') {
                    if (at < text.size()) ++at;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')' && --depth == 0) {
                    break;
                }
            }
        } else {
            return;
        }
    }
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A quoted string from `at` (its opening quote); an unterminated one runs to the end.
std::string quoted_string(std::string_view text, std::size_t& at) {
    std::string out;
    ++at;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') break;
        // Only a quote or a backslash is taken as escaped: names written with Windows paths
        // ("C:\dir\file.doc") keep their separators.
        if (c == '\\' && at < text.size() && (text[at] == '"' || text[at] == '\\')) {
            out += text[at++];
        } else {
            out += c;
        }
    }
    return out;
}

// A bare value: up to ';', with blanks and a trailing comment trimmed.
std::string bare_value(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    std::string_view value = trim(text.substr(at, end - at));
    // "a.txt (draft)" gives "a.txt". A value that starts with '(' is kept whole, since cutting
    // there would leave nothing.
    if (!value.empty() && value.back() == ')') {
        const std::size_t open = value.find('(');
        if (open != std::string_view::npos && open > 0) value = trim(value.substr(0, open));
    }
    at = end;
    return std::string(value);
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, the letter A. A '%' without two hex digits after it, as in
        // "100%", is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One section of an extended parameter: "name*N" or "name*N*" (N from 0), or "name*".
struct Section {
    bool encoded = false;
    std::string value;
};

// The extended form of `name`, when there is one: its sections in order, percent-decoding
// applied where marked, the charset taken from the first section.
std::optional<std::string> extended(const StructuredValue& value, std::string_view name) {
    // Keyed by section number, so sections join in numeric order however the sender arranged them.
    std::map<int, Section> sections;
    for (const auto& [key, text] : value.parameters) {
        if (key.size() <= name.size() || key.compare(0, name.size(), name) != 0 ||
            key[name.size()] != '*') {
            continue;
        }
        std::string_view rest = std::string_view(key).substr(name.size() + 1);
        Section section{false, text};
        int number = 0;
        // A bare "name*" acts as section 0 and is always percent-encoded.
        if (rest.empty()) {
            section.encoded = true;
        } else {
            if (rest.back() == '*') {
                section.encoded = true;
                rest.remove_suffix(1);
            }
            // At most four digits are accepted, which keeps std::stoi below from overflowing; a
            // key with any other suffix is ignored.
            if (rest.empty() || rest.size() > 4 ||
                rest.find_first_not_of("0123456789") != std::string_view::npos) {
                continue;
            }
            number = std::stoi(std::string(rest));
        }
        // emplace keeps the first section when a number is repeated.
        sections.emplace(number, std::move(section));
    }
    // Without a section 0 there is no extended value, and the caller falls back to the plain
    // parameter.
    if (sections.empty() || sections.begin()->first != 0) return std::nullopt;
    std::string charset;
    std::string bytes;
    int expected = 0;
    for (const auto& [number, section] : sections) {
        if (number != expected++) break;  // a gap ends the value
        std::string_view text = section.value;
        if (number == 0 && section.encoded) {
            // In "utf-8'en'%41" the charset is the part before the first quote, the language
            // between the quotes is dropped, and "%41" is left to decode. With fewer than two
            // quotes the whole text is data and the charset stays empty.
            const std::size_t first = text.find('\'');
            const std::size_t second =
                first == std::string_view::npos ? first : text.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = std::string(text.substr(0, first));
                text.remove_prefix(second + 1);
            }
        }
        bytes += section.encoded ? percent_decoded(text) : std::string(text);
    }
    // Converted only after all sections are joined, because a multibyte character may be split
    // between two of them.
    return text_to_utf8(charset, bytes);
}

}  // namespace

StructuredValue parse_structured_value(std::string_view field) {
    StructuredValue result;
    std::size_t at = 0;
    skip_blanks_and_comments(field, at);
    const std::size_t value_end = std::min(field.find(';', at), field.size());
    std::string_view leading = trim(field.substr(at, value_end - at));
    // Only the first word is kept, so "text/plain (note)" gives "text/plain".
    const std::size_t cut = leading.find_first_of(" \t(");
    if (cut != std::string_view::npos) leading = leading.substr(0, cut);
    result.value = std::string(leading);
    at = value_end;
    // Stops after 100 parameters, bounding what one header can make the list hold. Each round
    // moves past a ';', so the loop always advances.
    while (at < field.size() && result.parameters.size() < 100) {
        ++at;  // the ';'
        skip_blanks_and_comments(field, at);
        const std::size_t equals = field.find('=', at);
        const std::size_t next = field.find(';', at);
        // No '=' before the next ';' means there is no value here; the piece is skipped so that
        // its text does not become part of the next parameter's name.
        if (equals == std::string_view::npos || (next != std::string_view::npos && next < equals)) {
            at = next == std::string_view::npos ? field.size() : next;
            continue;
        }
        const std::string name = ascii_lowered(trim(field.substr(at, equals - at)));
        at = equals + 1;
        skip_blanks_and_comments(field, at);
        std::string text;
        if (at < field.size() && field[at] == '"') {
            text = quoted_string(field, at);
            // Searching from past the closing quote keeps a ';' inside the quotes as part of the
            // value, and drops anything between the quote and the next ';'.
            at = std::min(field.find(';', at), field.size());
        } else {
            text = bare_value(field, at);
        }
        if (!name.empty()) result.parameters.emplace_back(name, std::move(text));
    }
    return result;
}

std::optional<std::string> parameter_raw(const StructuredValue& value, std::string_view name) {
    for (const auto& [key, text] : value.parameters) {
        // An exact comparison is enough because parsing lowered the names; the first of several
        // equal names wins.
        if (key == name) return text;
    }
    return std::nullopt;
}

std::optional<std::string> parameter_text(const StructuredValue& value, std::string_view name) {
    if (std::optional<std::string> text = extended(value, name)) {
        // Percent-decoding can produce control bytes, such as a line feed from "%0A", that the
        // header line itself could not carry.
        blank_controls(*text);
        return text;
    }
    if (std::optional<std::string> text = parameter_raw(value, name))
        return decode_header_text(*text);
    return std::nullopt;
}
