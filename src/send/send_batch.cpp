/*
 * Sends the items of a batch text one after another over a single sender and counts those that
 * fail. Each item has its recipients settled, is checked for faults, and is then either reported
 * or handed to send_report; a failed item does not stop the ones after it.
 */
#include "send/send_batch.h"

#include <string>
#include <string_view>

#include "core/failure_note.h"
#include "core/text_helpers.h"
#include "mime/attachment_list.h"
#include "send/mail_sender.h"
#include "send/send_output.h"
#include "send/send_report.h"

int send_batch(std::int32_t scan, MailSender& sender, std::string_view text, bool html,
               std::int32_t cnt, std::string_view override_to, FileItems file_items,
               SendOutput& out) {
    BatchReader reader(text, scan, file_items);
    int failures = 0;
    BatchItem item;
    while (reader.next(item)) {
        if (!override_to.empty()) {
            // Done before the fault check, so an item without a "To:" line passes when an override
            // is given.
            item.to = up_to_nul(override_to);
            item.cc.clear();
        }
        std::string fault = batch_item_fault(item, scan);
        // An item that cannot carry every file it names is not sent.
        if (fault.empty()) fault = mime::attachment_problem(item.files);
        if (!fault.empty()) {
            out.line(fault);
            note_failure_line(fault);
            ++failures;
        } else {
            for (const std::string& file : item.files) sender.attachments.push_back(file);
            // A raw message carries its own header: a scanned text then goes whole.
            const bool whole = scan != 0 && sender.options.raw;
            const OutgoingMessage message{item.from, item.to, item.cc, item.subject,
                                          whole ? text : std::string_view(item.text), html};
            failures += send_report(sender, message, cnt, out);
        }
        // Runs for refused items as well, so no file carries over into the next message.
        sender.attachments.clear();
    }
    return failures;
}
