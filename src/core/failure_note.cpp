/*
 * Keeps a single string for the whole process, which each new note overwrites.
 */
#include "core/failure_note.h"

namespace {

std::string& noted() {
    static std::string words;
    return words;
}

}  // namespace

void note_failure(std::string words) { noted() = std::move(words); }

std::string words_of_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string words(line);
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Only a capital not followed by another is lowered: "Attachment" becomes "attachment", "TLS"
    // stays, and a lone "A" becomes "a".
    if (!words.empty() && upper(words[0]) && !(words.size() > 1 && upper(words[1])))
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
    return words;
}

void note_failure_line(std::string_view line) { note_failure(words_of_line(line)); }

const std::string& failure_note() { return noted(); }

void clear_failure_note() { noted().clear(); }
