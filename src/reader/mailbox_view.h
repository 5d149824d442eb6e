// MailboxView: what the reader reports while it works through a mailbox, in the order it
// happens. The reader decides what is shown; a view decides how it looks: plain text on the
// console (reader/text_view.h) or an HTML page (web/html_mailbox_view.h). The frame of a
// repetition, of the listing and of a message shows nothing unless a view gives it a look.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/reader_job.h"

// One row of a listing or message page: the values of the message as retrieved.
struct MessageRow {
    std::int32_t number = 0;     // the message number (0: the compose page)
    std::int64_t row_number = 0; // rows shown since the program started, this one included
    std::string subject;
    std::string date;
    std::string sender;          // Reply-To, else From: the recipient of a reply
    std::string to;              // the message's recipient: the sender of a reply
    std::string reply_text;      // the text a reply quotes (-reply only)
};

class MailboxView {
public:
    virtual ~MailboxView() = default;

    // The start of a repetition, before the login.
    virtual void begin_repetition() {}
    // A line that ends the run: "Missing userid", "Missing password", the refusal of a path.
    virtual void fatal_line(std::string_view line) = 0;
    virtual void connect_failed(std::string_view host, int error) = 0;
    // A line that says how the run goes on: a certificate that is not checked (before it
    // connects), a command of the range the server refused (with the server's reply).
    virtual void notice_line(std::string_view line) = 0;
    // A reply that is not a reply of the protocol: the line the server sent, before the failure
    // it causes is reported.
    virtual void invalid_reply(std::string_view line) = 0;
    // The server refused the login or STAT: its last reply line, line end included if it had one.
    virtual void reply_failed(std::string_view reply_line) = 0;

    // "There are: N messages waiting" (only when the reader counts the mailbox).
    virtual void message_count(std::int32_t count) = 0;
    virtual void begin_listing() {}
    virtual void end_listing() {}

    // A row: its start, the header lines (not on a reply page), the start of its body
    // (`brief`: a listing of headers alone).
    virtual void begin_row(const MessageRow& row) = 0;
    virtual void row_headers(const MessageRow& row) = 0;
    virtual void begin_row_body(bool brief) = 0;

    // The body of a shown message. `html_message`: the message itself is text/html.
    virtual void begin_message(bool /*html_message*/) {}
    virtual void message_text(std::string_view text) = 0;
    // A piece of text from an unnamed part, of content type `type`.
    virtual void text_part(std::string_view text, std::string_view type) = 0;
    // An attachment saved into the extraction directory under `name`.
    virtual void attachment(std::string_view name, std::string_view type) = 0;
    virtual void end_message() = 0;

    // The end of a row (on the HTML page after its buttons or reply form).
    virtual void end_row(const MessageRow& row) = 0;

    // The relay's server could not be reached.
    virtual void relay_failed(std::string_view host, std::string_view service, int error) = 0;

    virtual void deleting(std::int64_t number) = 0;
    // The end of a repetition, after QUIT.
    virtual void end_repetition() {}
};

// What a web request adds around each repetition: its own authentication and response header
// end before anything is shown, and a request that is answered right after the login.
class MailboxRequest {
public:
    virtual ~MailboxRequest() = default;
    // Before the view's begin_repetition; may give the job the request's own login.
    // Results: false ends the run with exit code 1.
    virtual bool admit(ReaderJob&) { return true; }
    // After a successful login and STAT. Results: an exit code that ends the run, or none.
    virtual std::optional<int> answer_after_login() { return std::nullopt; }
};
