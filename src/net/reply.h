// Reply: one server reply of a line protocol, read by a session and handed back to its caller.
//
// SMTP and NNTP (ReplyStyle::coded): every line is three digits followed by ' ', '-' or the
// line end ("250\r\n" is a whole reply); a '-' after the digits means more lines follow. The
// first digit 1, 2 or 3 (0 as well) accepts, any other refuses.
// POP3 (ReplyStyle::pop3): one line, "+OK" or "-ERR" followed by ' ' or the line end.
// A line of any other shape makes the reply invalid, which is a failure like a refusal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace net {

enum class ReplyStyle { coded, pop3 };

struct Reply {
    enum class Status {
        positive,  // accepted
        negative,  // refused: a code above 3xx, or "-ERR"
        invalid,   // a line of the wrong shape (the last line is that line)
        closed,    // the server closed the connection before the reply was complete
        silent,    // no reply within the waiting time, or no connection
        failed,    // a socket error (`error`), or a connection that could not be made
        timed_out, // the server began but did not finish within its time limit (`error`
                   // -10060); the line it was sending is dropped
    };

    ReplyStyle style = ReplyStyle::coded;
    Status status = Status::silent;
    int code = 0;                    // coded: the number of the last line
    int error = 0;                   // failed, timed_out: the negated Windows Sockets error
    std::vector<std::string> lines;  // every line as received, line ends included
    // What the reply answers: the command as the trace shows it ("RCPT TO: <a@b.c>", "PASS"),
    // "" for a greeting; set by the session that sent it.
    std::string answers;
    int waits = 0;                   // silent: the one-second waits it was given

    bool positive() const { return status == Status::positive; }
    bool invalid() const { return status == Status::invalid; }
    bool timed_out() const { return status == Status::timed_out; }
    // The reply came whole: accepted or refused.
    bool answered() const { return status == Status::positive || status == Status::negative; }
    // The last line as received ("" when there is none).
    std::string_view last_line() const;
    // The last line without its line end.
    std::string_view last_text() const;

    // The number the program has always reported for a reply:
    //   coded: 1 accepted; 0 closed; -1 refused, invalid or silent; the negated error.
    //   pop3:  1 accepted; 0 refused or closed; -1 invalid or silent; the negated error.
    //   (A reply that timed out gives its negated error, -10060.)
    int result() const;

    // A reply that never came: a connection that failed with `error`, or silence.
    static Reply failure(ReplyStyle style, int error);
};

// The shape checks of single lines (line end optional).
bool is_coded_line(std::string_view line);
bool is_pop3_line(std::string_view line);
// A coded line that announces another line (false for a line of any other shape).
bool continues_reply(std::string_view line);

// True when the first word of a capability line (a listing line, or the text of an EHLO line
// after its code) is `keyword`, letter case aside.
bool names_capability(std::string_view line, std::string_view keyword);

// The line without its trailing CR and LF bytes.
std::string_view without_line_end(std::string_view line);

// Blanks (space, tab, CR, LF, VT, FF) in the word lists of replies.
bool is_reply_blank(char c);
// Takes the next word off the front of `text`: blanks skipped, then the bytes up to the next
// blank. Results: the word, "" when none is left.
std::string_view take_word(std::string_view& text);

}  // namespace net
