// The reader face as the program runs it: plain text on the console, or an HTML page with
// -html; as a web request (-cgi) with the end of the response header block, the extraction
// directory of the request's host and user (web_extraction.h), emptied of expired files after
// the login when the request extracts or delivers, and the delivery of an extracted file (-get).
#pragma once

#include <functional>

#include "web/run_options.h"
#include "reader/mailbox_run.h"

// Runs the mailbox run with the view and the request handling that `options` ask for; a web
// request calls `logged_in` (when given) each time the mail server has accepted the login.
// Results: the exit code.
int run_mailbox_face(RunOptions& options, const RunPacing& pacing = program_pacing(),
                     std::function<void()> logged_in = {});
