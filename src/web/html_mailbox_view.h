// HtmlMailboxView: the reader's output as an HTML page (-html): the page head, a table row per
// message with its header lines, text and attachment links, the buttons or the reply form of
// each row, and the footer. Values from the mailbox are escaped as page text.
#pragma once

#include "web/run_options.h"
#include "reader/mailbox_view.h"

class HtmlMailboxView : public MailboxView {
public:
    explicit HtmlMailboxView(const RunOptions& options) : options_(options) {}

    void begin_repetition() override;
    void fatal_line(std::string_view line) override;
    void connect_failed(std::string_view host, int error) override;
    void notice_line(std::string_view line) override;
    void invalid_reply(std::string_view line) override;
    void reply_failed(std::string_view reply_line) override;
    void message_count(std::int32_t count) override;
    void begin_listing() override;
    void end_listing() override;
    void begin_row(const MessageRow& row) override;
    void row_headers(const MessageRow& row) override;
    void begin_row_body(bool brief) override;
    void begin_message(bool html_message) override { preformatted_ = !html_message; }
    void message_text(std::string_view text) override;
    void text_part(std::string_view text, std::string_view type) override;
    void attachment(std::string_view name, std::string_view type) override;
    void end_message() override;
    void end_row(const MessageRow& row) override;
    void relay_failed(std::string_view host, std::string_view service, int error) override;
    void deleting(std::int64_t number) override;
    void end_repetition() override;

private:
    std::string mail_html(std::string_view text) const;

    const RunOptions& options_;
    bool preformatted_ = true;  // the message is not text/html: its text goes in <pre>
};
