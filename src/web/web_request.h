// A web request after its intake: reads the request's form, settles its login (the session
// cookie, the web server's Basic login, or user and password in the request itself), checks
// that the request may do what it asks (web_access.h), writes the response header lines (with
// the session cookie) and runs the face that answers: the login page, the mailbox pages or a
// send.
//
// Sessions: a login that the POP3 server accepted starts a session (session_store.h); the
// response then sets the cookie
//   zenmar_session=ID; Path=/cgi-bin/; HttpOnly; SameSite=Strict  (and "; Secure" over HTTPS)
// and every form of the pages carries the session's token. A session ends after the configured
// idle time, at -logout, or when its password no longer opens the mailbox. A send needs a
// session, or a login that the POP3 server accepts first.
#pragma once

#include "web/run_options.h"

// Results: the exit code of the run.
int run_web_request(RunOptions& options);
