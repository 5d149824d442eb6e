// The end of every message row of the HTML mailbox pages: the buttons that call the program
// again (View... and Delete in the brief listing, Reply... on a message page) or, on a reply
// page, the reply form itself. The reply form, empty, is also the compose form of message 0.
// Nothing here is written in plain-text output; the mailbox run calls it in HTML output only.
#pragma once

#include <cstdint>

#include "cli/run_settings.h"
#include "core/shared_string.h"

// What the forms of one row carry: the values of the message as retrieved.
struct MessageRow {
    std::int32_t number = 0;   // the message number (0: the compose page)
    SharedString to;           // the message's recipient: the sender of the reply
    SharedString sender;       // the message's sender: the recipient of the reply
    SharedString subject;
    SharedString reply_text;   // the text the reply form quotes
};

// Writes the row end:
//   "<br clear=all><br><table><tr><td>"
//   then with -br the View form, else with -reply the reply form, else the Reply form;
//   with -br and without -reply the Delete form;
//   "</td></tr></table></p><br><br>\n</td></tr>".
// A form's action is "/cgi-bin/" + the request prefix of the form kind + "&-msg:N" + its
// options; without -auth the hidden user name and password fields follow its opening tag.
void write_row_end(const RunSettings& settings, const MessageRow& row);

// Writes the multipart reply form: the action (in single quotes) with "&-from:" and the
// message's recipient percent-encoded, then "&-reply&-post&-upload&-rm"; the Subject ("RE: "
// added unless the subject already begins with "RE:" in any letter case), To (the message's
// sender) and Cc fields; the text area with the introduction "SENDER wrote: " and the quoted
// text; the file field, the Send button, the Trace? and HTML? check boxes; ends with
// "</form></td><td>\n". Subject and To values are html_escape'd; the introduction and the
// quoted text are page text ('&', '<' and '>' escaped), so the text area cannot be left early.
void write_reply_form(const RunSettings& settings, const MessageRow& row);

// The text quoted for a reply: "" for an empty text; otherwise "&gt; " followed by the text in
// which every line feed is followed by "&gt; " (so the position after a final line feed starts
// with the quote mark too).
SharedString quote_reply(const SharedString& text);
