// The check of a mailbox login before a web send: a send from the web face needs the sender to
// hold a mailbox on the site's POP3 server.
#pragma once

#include "reader/reader_job.h"

// Connects to the job's POP3 server as the job's reading would (its service, time limits and
// encryption: the login goes inside TLS when the site asks for it), logs in and quits.
// Results: true when the server accepted the user name and password.
bool mailbox_login_accepted(const ReaderJob& job);
