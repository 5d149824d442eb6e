// The reader face: one POP3 session per repetition (login, count, listing or message page,
// saving, relay, deletion, QUIT), in plain text or as an HTML page, repeated every -every:
// minutes. The entry point calls run_mailbox (declared in cli/faces.h):
//
//   int run_mailbox(RunSettings& settings);
//
// which is run_mailbox_repeating with the platform's sleep as the pause.
#pragma once

#include <cstdint>

#include "cli/faces.h"

// Waits the given number of milliseconds between two repetitions.
using RepetitionPause = void (*)(std::int64_t milliseconds);

// The mailbox run. Each repetition: web authentication (-auth), the empty line that ends the
// response header block (web face), the page head (-html); then, in order:
//   "Missing userid" / "Missing password"                        -> exit code 1
//   connect: "Could not connect to: HOST, error= N"              -> exit code 1
//   USER/PASS or STAT failure: the server's last reply line       -> exit code 1
//   -get with -file: the file is delivered                       -> exit code 0
//   "There are: N messages waiting" (NO for none; not with -rm or -masq, in HTML only with -br),
//   one row per message of the -msg: range (none with -rm and -br; -masq: only messages whose
//   recipient's display name equals it), "Delete message #K" for K from the last message of the
//   range down to the first (-rm), QUIT, the page footer (-html).
// With -every: N (N > 0) `pause` is called with N * 60000 and the next repetition starts; row
// numbers go on counting. Results: the exit code (0 after a run with -every: 0, 1 after any
// failure).
int run_mailbox_repeating(RunSettings& settings, RepetitionPause pause);

class Pop3Client;
// The same run over a client set up by the caller (its waiting time, for instance).
int run_mailbox_with_client(RunSettings& settings, Pop3Client& client, RepetitionPause pause);
