// The reader's relay: every listed message (its header block and first body line, as received)
// is handed to the batch sender over a connection of its own to the relay server, which sends
// it on to the -to: recipients or else to those its own header lines name.
#pragma once

#include <cstddef>
#include <string>

#include "cli/run_settings.h"

class Pop3Client;

// Connects a sender of its own (SMTP, or NNTP with -news) to `settings.relay` on the NNTP or
// SMTP service, gives it the run's raw and trace switches and the run's attachments (which are
// taken from the settings: they go with the first message forwarded), sets `settings.msg` to
// relay_wire_text of the retrieved text and sends it with send_batch (scan switch, sender, msg,
// html, cnt, last_to); then QUIT and the connection is closed.
// Results: 0 forwarded; 1 when the connection failed ("Could not connect to relay: RELAY:PORT,
// error= N" written) or the batch reported a failure (its own lines written).
int forward_message(Pop3Client& client, RunSettings& settings);

// The retrieved text as it goes on the wire: each line feed not preceded by a carriage return
// becomes CR LF. With `raw` set the text must end with the end-of-data line: when it does not
// (a message cut short), a line end (if missing) and ".\r\n" are added.
std::string relay_wire_text(const char* text, std::size_t length, bool raw);
