// send_batch: sends the messages that a text describes, each through send_report.
//
// Import mode (scan 0): the text holds items; in an item's header part the lines "To:",
// "Cc:"/"cc:", "From:", "Subject:" and "File Item:" give its fields and attachments, "Contents:"
// starts its text; in the text part "File Item:" adds an attachment and "Message:" ends the item.
// Scan mode (scan 1): the text is one message whose own header lines (up to the first line of at
// most two characters) name its fields; the whole text is sent; in the text part "File Item:"
// adds an attachment and a line of at most three characters beginning with "." ends it.
//
// Keywords are matched at the start of a line, case-sensitively. A keyword's value is the rest of
// the line with leading blanks skipped, up to the first CR; an empty value adds nothing, and a
// long value is kept whole. Lines end at a line feed; a line longer than kMaxBatchLine characters
// is read as several lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string_view>

class MailSender;
class SendOutput;

// Longest line read from a batch text at once; longer lines come in pieces of this length.
constexpr std::size_t kMaxBatchLine = 1023;

// What a "File Item:" line does. `attached`: it adds its file to the item. `refused` (a text
// that came with a web request): the item is not sent and is reported as
// "File Item refused in a web request, line: N", N being the line of its first "File Item:"
// line; no file is touched. `ignored` (a text from a mail server, which the relay forwards): the
// line is text like any other and attaches nothing.
enum class FileItems { attached, refused, ignored };

// Sends every item of `text` with send_report(sender, from, to, cc, subject, text, html, cnt),
// which reports to `out` as the missing fields below do.
// When `override_to` is not empty it replaces each item's recipients and its copy list is
// emptied. An item without sender, recipients, subject or (import mode) text is not sent and
// is reported as "Missing from address, line: N" ("Missing to address", "Missing subject",
// "Missing message body"), N being the line of the last "Message:" line that ended an item.
// The attachment list is emptied after each item.
// Results: the number of items not sent (0 when every item went out).
int send_batch(std::int32_t scan, MailSender& sender, std::string_view text, bool html,
               std::int32_t cnt, std::string_view override_to, FileItems file_items,
               SendOutput& out);
