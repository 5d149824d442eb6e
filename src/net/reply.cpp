/*
 * Checks the shape of reply lines, splits them into words and turns a finished reply into the
 * number callers test. The helpers work on views into the caller's text and copy nothing, so the
 * views they return last just as long as that text.
 */
#include "net/reply.h"

#include "core/ascii_case.h"

namespace net {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The byte after a keyword or code: a blank, a line end, or nothing.
bool ends_word(std::string_view line, std::size_t at) {
    return at == line.size() || line[at] == ' ' || line[at] == '\r' || line[at] == '\n';
}

}  // namespace

bool names_capability(std::string_view line, std::string_view keyword) {
    line = without_line_end(line);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    const std::size_t end = line.find_first_of(" \t");
    return equals_ignoring_case(line.substr(0, end), keyword);
}

bool is_reply_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view take_word(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && is_reply_blank(text[start])) ++start;
    std::size_t end = start;
    while (end < text.size() && !is_reply_blank(text[end])) ++end;
    const std::string_view word = text.substr(start, end - start);
    // The blank after the word stays in front and is skipped by the next call: " STAT 5" gives
    // STAT and leaves " 5".
    text.remove_prefix(end);
    return word;
}

std::string_view without_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

bool is_coded_line(std::string_view line) {
    if (line.size() < 3 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2]))
        return false;
    return ends_word(line, 3) || line[3] == '-';
}

bool is_pop3_line(std::string_view line) {
    // The test of the next byte turns away words such as "+OKAY".
    if (line.starts_with("+OK")) return ends_word(line, 3);
    if (line.starts_with("-ERR")) return ends_word(line, 4);
    return false;
}

bool continues_reply(std::string_view line) {
    // The length test matters because three digits alone are a valid line, with no fourth byte to
    // look at.
    return is_coded_line(line) && line.size() >= 4 && line[3] == '-';
}

std::string_view Reply::last_line() const {
    return lines.empty() ? std::string_view() : std::string_view(lines.back());
}

std::string_view Reply::last_text() const { return without_line_end(last_line()); }

int Reply::result() const {
    switch (status) {
    case Status::positive: return 1;
    // A refusal is 0 in POP3 but -1 in the coded style, so callers must test for 0 or less to
    // catch both.
    case Status::negative: return style == ReplyStyle::pop3 ? 0 : -1;
    case Status::closed: return 0;
    case Status::invalid:
    case Status::silent: return -1;
    case Status::failed:
    case Status::timed_out: return error;
    }
    return -1;
}

Reply Reply::failure(ReplyStyle style, int error) {
    Reply reply;
    reply.style = style;
    // An error of 0 means no reply came, and result() then gives -1, not 0.
    reply.status = error < 0 ? Status::failed : Status::silent;
    reply.error = error;
    return reply;
}

}  // namespace net
