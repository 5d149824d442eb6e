// send_batch: sends the messages that a batch text describes (its formats: batch_reader.h),
// each through send_report.
#pragma once

#include <cstdint>
#include <string_view>

#include "send/batch_reader.h"

class MailSender;
class SendOutput;

// Sends every item of `text` with send_report(sender, from, to, cc, subject, text, html, cnt),
// which reports to `out` as the faults below are.
// When `override_to` is not empty it replaces each item's recipients and its copy list is
// emptied. An item that cannot be sent (batch_item_fault) is reported with that line.
// The files an item attaches are added to the sender's attachments (those that exist), which
// are emptied after each item.
// Results: the number of items not sent (0 when every item went out).
int send_batch(std::int32_t scan, MailSender& sender, std::string_view text, bool html,
               std::int32_t cnt, std::string_view override_to, FileItems file_items,
               SendOutput& out);
