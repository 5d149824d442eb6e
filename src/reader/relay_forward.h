// The reader's relay: every listed message (its header block and first body line, as received)
// is handed to the batch sender over a connection of its own to the relay server, which sends
// it on to the -to: recipients or else to those its own header lines name.
#pragma once

#include <cstddef>
#include <string>

#include "reader/mailbox_view.h"
#include "reader/reader_job.h"

class Pop3Client;

// Connects a sender of its own (SMTP, or NNTP for news) to the relay host, gives it the relay's
// raw switch, the trace switch and the relay's attachments (taken from the job: they go with the
// first message forwarded), and sends relay_wire_text of the retrieved text with send_batch
// (header scan, html, copies, the relay's recipients); then QUIT and the connection is closed.
// Results: 0 forwarded; 1 when the connection failed (reported to the view) or the batch
// reported a failure (its own lines written).
int forward_message(Pop3Client& client, RelayJob& relay, MailboxView& view);

// The retrieved text as it goes on the wire: each line feed not preceded by a carriage return
// becomes CR LF. With `raw` set the text must end with the end-of-data line: when it does not
// (a message cut short), a line end (if missing) and ".\r\n" are added.
std::string relay_wire_text(const char* text, std::size_t length, bool raw);
