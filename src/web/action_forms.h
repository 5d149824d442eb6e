// The end of every message row of the HTML mailbox pages: the buttons that call the program
// again (View... and Delete in the brief listing, Reply... on a message page) or, on a reply
// page, the reply form itself. The reply form, empty, is also the compose form of message 0.
// The HTML mailbox view writes them at the end of each row.
#pragma once

#include <string>

#include "web/run_options.h"
#include "reader/mailbox_view.h"

// Writes the row end:
//   "<br clear=all><br><table><tr><td>"
//   then with -br the View form, else with -reply the reply form, else the Reply form;
//   with -br and without -reply the Delete form;
//   "</td></tr></table></p><br><br>\n</td></tr>".
// A form's action is "/cgi-bin/" + the request prefix of the form kind + "&-msg:N" + its
// options; without -auth the hidden user name and password fields follow its opening tag.
void write_row_end(const RunOptions& options, const MessageRow& row);

// Writes the multipart reply form: the action (in single quotes) with "&-from:" and the
// message's recipient percent-encoded, then "&-reply&-post&-upload&-rm"; the Subject ("RE: "
// added unless the subject already begins with "RE:" in any letter case), To (the message's
// sender) and Cc fields; the text area with the introduction "SENDER wrote: " and the quoted
// text; the file field, the Send button, the Trace? and HTML? check boxes; ends with
// "</form></td><td>\n". Subject and To values are html_escape'd; the introduction and the
// quoted text are page text ('&', '<' and '>' escaped), so the text area cannot be left early.
void write_reply_form(const RunOptions& options, const MessageRow& row);

// The text quoted for a reply: "" for an empty text; otherwise "&gt; " followed by the text in
// which every line feed is followed by "&gt; " (so the position after a final line feed starts
// with the quote mark too).
std::string quote_reply(const std::string& text);
