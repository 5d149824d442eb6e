// TextView: the reader's console output, plain text on standard output. On a terminal, what
// comes from a message or a server (headers, text, parts, attachment names, reply lines) is
// shown through terminal_safe_text; written to a file or a pipe it keeps its bytes.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "reader/mailbox_view.h"

class TextView : public MailboxView {
public:
    // Filters when standard output is a terminal.
    TextView();
    // Filters when `terminal` is set.
    explicit TextView(bool terminal) : terminal_(terminal) {}

    void fatal_line(std::string_view line) override;
    void connect_failed(std::string_view host, int error) override;
    void notice_line(std::string_view line) override;
    void invalid_reply(std::string_view line) override;
    void reply_failed(std::string_view reply_line) override;
    void message_count(std::int32_t count) override;
    void begin_row(const MessageRow& row) override;
    void row_headers(const MessageRow& row) override;
    void begin_row_body(bool brief) override;
    void message_text(std::string_view text) override;
    void text_part(std::string_view text, std::string_view type) override;
    void attachment(std::string_view name, std::string_view type) override;
    void end_message() override;
    void end_row(const MessageRow& row) override;
    void relay_failed(std::string_view host, std::string_view service, int error) override;
    void deleting(std::int64_t number) override;

private:
    // `text` as it may be shown, for writing to a stream: filtered on a terminal, else as it
    // is (and not copied).
    struct Shown {
        std::string_view text;
        bool filtered;
    };
    friend std::ostream& operator<<(std::ostream& out, const Shown& shown);
    Shown shown(std::string_view text) const { return {text, terminal_}; }

    bool terminal_;
};

// "There are: N messages waiting" ("NO" for none).
std::string message_count_text(std::int32_t count);

// The line written when the server refused the login or STAT: its reply line without the line
// end, then one "\n" for the line end it had, then a line end (so a reply that ended its line
// is followed by an empty line).
std::string reply_failure_lines(std::string_view reply_line);
