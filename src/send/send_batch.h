// send_batch: sends the messages that a batch text describes (its formats: batch_reader.h),
// each through send_report.
#pragma once

#include <cstdint>
#include <string_view>

#include "send/batch_reader.h"

class MailSender;
class SendOutput;

// Sends every item of `text` with send_report(sender, from, to, cc, subject, text, html, cnt),
// which reports to `out`. When `override_to` is not empty it replaces each item's recipients
// and its copy list is emptied. An item that cannot be sent is not, and its batch_item_fault
// line goes to `out`, as does the attachment_problem line of an item that names a file that is
// missing or cannot be read. The files an item attaches join the sender's attachments just
// before it is sent; the list is emptied after each item. The text sent is the
// item's text, except for a scanned text (scan 1) sent raw: that goes whole, its own header
// included.
// Results: the number of items not sent (0 when every item went out).
int send_batch(std::int32_t scan, MailSender& sender, std::string_view text, bool html,
               std::int32_t cnt, std::string_view override_to, FileItems file_items,
               SendOutput& out);
