// The reader face: one POP3 session per repetition (login, count, listing or message page,
// saving, relay, deletion, QUIT), reported to a view, repeated every -every: minutes.
#pragma once

#include <cstdint>

#include "reader/reader_job.h"
#include "reader/mailbox_view.h"

// Waits the given number of milliseconds between two repetitions.
using RepetitionPause = void (*)(std::int64_t milliseconds);

// The pace of a run: the pause between repetitions, and the one-second waits for a reply (or a
// line of a message) before the server counts as silent.
struct RunPacing {
    RepetitionPause pause = nullptr;
    std::int32_t reply_waits = 299;
};

// The pace of a program run: the platform's sleep between repetitions.
RunPacing program_pacing();

// The mailbox run. Each repetition: `request.admit(job)`, the view's begin_repetition; then, in
// order:
//   "Missing userid" / "Missing password"                        -> exit code 1
//   connect: the view's connect_failed                           -> exit code 1
//   USER/PASS or STAT failure: the view's reply_failed            -> exit code 1
//   `request.answer_after_login()` may end the run with its code
//   the count (not with -rm or -masq), one row per message of the -msg: range (none with -rm
//   and -br; -masq: only messages whose recipient's display name equals it), "Delete message
//   #K" for K from the last message of the range down to the first (-rm), QUIT, the view's
//   end_repetition.
// With -every: N (N > 0) the pacing's pause is called with N * 60000 and the next repetition starts; row
// numbers go on counting. Results: the exit code (0 after a run with -every: 0, 1 after any
// failure).
int run_mailbox_repeating(ReaderJob& job, MailboxView& view, MailboxRequest& request,
                          const RunPacing& pacing);
