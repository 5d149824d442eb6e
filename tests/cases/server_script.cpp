/*
 * Reads the text form of a scripted server's dialogue and builds the step lists that the server
 * plays, one list for each connection. parse_server_script takes the text line by line, splits off
 * the verb and hands the remaining text by reference to step and step_text, so a block can consume
 * the lines that belong to it before the loop goes on. Errors thrown further down get their line
 * number in the loop.
 */
#include "server_script.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string>

namespace cases {

namespace {

using namespace testing_support;

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t number(std::string_view text) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "12x", which from_chars alone would read as 12. A sign or a leading
    // blank is refused too, and a value too large for std::size_t sets the error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::runtime_error("not a number: " + std::string(text));
    return value;
}

// Takes the next line (without its "\n") off `text`.
std::string_view take_line(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack its '\n'. npos + 1 would wrap to 0, take nothing off and keep the
    // callers' loops running for ever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

// The TEXT of a step: the rest of its line unescaped, or the block that follows it.
std::string step_text(std::string_view argument, std::string_view& rest) {
    // Text that should itself begin with "<<" can be written with an escape, as in "\x3c<",
    // because this test sees the argument before unescape does.
    if (!argument.starts_with("<<")) return unescape(argument);
    const std::string_view end_word = argument.substr(2);
    std::string text;
    while (!rest.empty()) {
        const std::string_view line = take_line(rest);
        if (line == end_word) return text;
        text.append(line).append("\r\n");
    }
    throw std::runtime_error("block without its end line " + std::string(end_word));
}

Step step(std::string_view verb, std::string_view argument, std::string_view& rest) {
    if (verb == "send") return send(step_text(argument, rest));
    if (verb == "answer") return answer(step_text(argument, rest));
    if (verb == "read_until") return read_until(step_text(argument, rest));
    if (verb == "read_bytes") return read_bytes(number(argument));
    if (verb == "pause") return pause(std::chrono::milliseconds(number(argument)));
    // The verbs that use an argument have returned by now, so a leftover argument is an error
    // whatever the verb.
    if (!argument.empty()) throw std::runtime_error(std::string(verb) + " takes no argument");
    if (verb == "read_line") return read_line();
    if (verb == "read_data") return read_data();
    if (verb == "read_to_close") return read_to_close();
    if (verb == "close") return close_connection();
    throw std::runtime_error("unknown step " + std::string(verb));
}

}  // namespace

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the very end gives '\0', which fits no escape and so ends in the throw.
        const char c = i + 1 < text.size() ? text[++i] : '\0';
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == '\\') out += '\\';
        else if (c == 'x' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            // For "\x0d" this is 0 * 16 + 13. i stands on the 'x', so 2 more brings it to the last
            // digit and the loop steps past it.
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            throw std::runtime_error("unknown escape in: " + std::string(text));
        }
    }
    return out;
}

std::vector<Script> parse_server_script(std::string_view text) {
    std::vector<Script> scripts(1);
    const std::string_view whole = text;
    while (!text.empty()) {
        // Counted before the line is taken, from the line ends already consumed, so an error
        // inside a block names the line where its step began.
        const std::size_t line_number =
            1 + static_cast<std::size_t>(std::count(whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(text.size()), '\n'));
        const std::string_view line = take_line(text);
        if (line.empty() || line.starts_with('#')) continue;
        if (line == "next") {
            scripts.emplace_back();
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::string_view verb = line.substr(0, blank);
        // Only the first blank separates: "send  a" with two blanks sends " a".
        const std::string_view argument =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        try {
            scripts.back().push_back(step(verb, argument, text));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("server line " + std::to_string(line_number) + ": " + e.what());
        }
    }
    // A file without steps: no connection is expected.
    if (scripts.size() == 1 && scripts.front().empty()) scripts.clear();
    return scripts;
}

}  // namespace cases
