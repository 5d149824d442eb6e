// The faces the entry point chooses among. Each returns the exit code; each makes the
// connections it needs.
#pragma once

#include "cli/run_settings.h"
#include "send/send_run.h"

// Web request intake: fills settings from the query and the environment, writes the first
// response header lines. Results: 0 to go on with the run, 1 when the request was refused.
int run_cgi_intake(int argc, const char* const argv[], RunSettings& settings);
// Reads the form body of a web request (URL-encoded or multipart) into the settings.
void read_web_form(RunSettings& settings);
// The sender face, int run_send(RunSettings& settings): see send/send_run.h.
// The reader face: the POP3 mailbox run.
int run_mailbox(RunSettings& settings);
