// The sender face: recipients from a list file, the checks, the message text, the connection
// (SMTP, or NNTP for news), one message (or a batch) sent and reported, QUIT.
#pragma once

#include "send/send_job.h"
#include "send/send_output.h"

// Runs the sender face; every line it writes, the sessions' trace included, goes to `out`. In
// the web face the caller has ended the response header block (and written the result page
// head) before. Results: the exit code (0 after every message went out, 1 after a failed check
// or send, whose lines have been written).
int run_send(SendJob job, SendOutput& out);
