/*
 * Writes the reader's output as plain text to standard output, one call for each piece. Text
 * passed through shown() travels with the terminal flag set at construction, and operator<< uses
 * that flag to choose between filtering and the raw bytes. No call remembers what was written
 * before it, so the layout of a message follows the caller's order of calls.
 */
#include "reader/text_view.h"

#include <iostream>

#include "platform/console.h"
#include "reader/terminal_text.h"
#include "send/send_report.h"

TextView::TextView() : terminal_(platform::stdout_is_terminal()) {}

std::ostream& operator<<(std::ostream& out, const TextView::Shown& shown) {
    if (shown.filtered) return out << terminal_safe_text(shown.text);
    return out << shown.text;
}

std::string reply_failure_lines(std::string_view line) {
    // Must be noted before the loop strips the line end. For example, "-ERR no\r\n" becomes "-ERR
    // no\n", while "-ERR no" stays without a line feed; a lone trailing CR is dropped and not
    // replaced.
    const bool had_line_end = !line.empty() && line.back() == '\n';
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string out(line);
    if (had_line_end) out += '\n';
    return out;
}

void TextView::fatal_line(std::string_view line) {
    std::cout << line;
    std::cout << std::endl;
}

void TextView::notice_line(std::string_view line) { std::cout << shown(line) << std::endl; }

void TextView::connect_failed(std::string_view host, int error) {
    std::cout << "Could not connect to: " << host << ", error= " << error << std::endl;
}

void TextView::invalid_reply(std::string_view line) {
    std::cout << kInvalidReply;
    std::cout << shown(line);
    std::cout << std::endl;
}

void TextView::relay_failed(std::string_view host, std::string_view service, int error) {
    std::cout << "Could not connect to relay: " << host << ":" << service << ", error= " << error
              << std::endl;
}

void TextView::reply_failed(std::string_view reply_line) {
    // The temporary string lives until the end of this statement, so the view that shown() takes
    // of it stays valid while it is written.
    std::cout << shown(reply_failure_lines(reply_line));
    std::cout << std::endl;
}

std::string message_count_text(std::int32_t count) {
    // Zero and negative counts both read "NO".
    return "There are: " + (count > 0 ? std::to_string(count) : std::string("NO")) +
           " messages waiting";
}

void TextView::message_count(std::int32_t count) {
    std::cout << message_count_text(count) << std::endl;
}

// No line end follows the number, so the flush is what makes it appear before the next output
// arrives.
void TextView::begin_row(const MessageRow& row) { std::cout << row.row_number << ". " << std::flush; }

void TextView::row_headers(const MessageRow& row) {
    std::cout << "Subject: " << shown(row.subject) << std::endl;
    std::cout << "Date: " << shown(row.date) << std::endl;
    std::cout << "From: " << shown(row.sender) << std::endl;
    std::cout << "To: " << shown(row.to) << std::endl;
}

void TextView::begin_row_body(bool brief) {
    if (!brief) std::cout << std::endl;
}

void TextView::message_text(std::string_view text) {
    std::cout << shown(text);
    std::cout << std::endl;
}

void TextView::text_part(std::string_view text, std::string_view) {
    std::cout << shown(text);
    std::cout << std::endl;
}

void TextView::attachment(std::string_view name, std::string_view) {
    std::cout << "Attachment: ";
    std::cout << shown(name);
    std::cout << std::endl;
}

void TextView::end_message() { std::cout << std::endl; }

void TextView::end_row(const MessageRow&) { std::cout << std::endl; }

void TextView::deleting(std::int64_t number) {
    std::cout << "Delete message #" << number << std::endl;
}
