// The check of a mailbox login before a web send: a send from the web face needs the sender to
// hold a mailbox on the site's POP3 server.
#pragma once

#include <string>

// Connects to the POP3 server at host:service, logs in and quits.
// Results: true when the server accepted the user name and password.
bool mailbox_login_accepted(const std::string& host, const std::string& service,
                            const std::string& user, const std::string& password);
