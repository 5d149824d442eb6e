// The reader face as the program runs it: plain text on the console, or an HTML page with
// -html; as a web request (-cgi) with the request's own authentication (-auth), the end of the
// response header block and the delivery of an extracted file (-get) after the login.
#pragma once

#include "cli/run_settings.h"
#include "reader/mailbox_run.h"

// Runs the mailbox run with the view and the request handling that `settings` ask for.
// Results: the exit code.
int run_mailbox_face(RunSettings& settings, const RunPacing& pacing = program_pacing());
