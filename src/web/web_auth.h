// Basic authentication of a web request, as the web server passes it on in AUTH_TYPE and
// HTTP_AUTHORIZATION. The password is not checked here: it becomes the mailbox password and
// the POP3 server decides. Nothing here writes the credentials anywhere.
#pragma once

#include <string>
#include <string_view>

// Takes the user name and password of the request into `user` and `password`, replacing what
// the query or a form gave. The scheme is named "Basic" in any letter case, in AUTH_TYPE as in
// the Authorization value. Results: null when accepted; else the status line of the refusal,
// which the response writes as its last header line (the run then ends with exit code 1):
//   AUTH_TYPE set and not "Basic"           -> "Status: 403 UNSUPPORTED AUTHENTICATION TYPE"
//   HTTP_AUTHORIZATION not set              -> "Status: 401 AUTHORIZATION NEEDED"
//   no token after "Basic", or credentials that decode_basic_credentials refuses
//                                           -> "Status: 400 BAD REQUEST"
const char* read_basic_login(std::string& user, std::string& password);

// Decodes a Basic token (base64; characters outside the alphabet skipped; a token of any
// length decoded whole) into "user:password" and takes it apart at its first ':'.
// Results: true and `user` (before the ':') and `pass` (everything after it, blanks and later
// colons included); false, with both untouched, when the text holds no ':' or any control
// character (bytes below 32 and 127: neither may hold one, and a line end would reach the
// POP3 login as a command of its own).
bool decode_basic_credentials(std::string_view token, std::string& user, std::string& pass);
