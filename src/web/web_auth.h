// Basic authentication of a web request, as the web server passes it on in AUTH_TYPE and
// HTTP_AUTHORIZATION. The password is not checked here: it becomes the mailbox password and
// the POP3 server decides. Nothing here writes the credentials anywhere.
#pragma once

#include <string>

// Takes the user name and password of the request into `user` and `password`, replacing what
// the query or a form gave. On refusal writes one status line and an empty
// line (the response's header block then ends):
//   AUTH_TYPE set and not exactly "Basic"   -> "Status: 403 UNSUPPORTED AUTHENTICATION TYPE"
//   HTTP_AUTHORIZATION not set              -> "Status: 401 AUTHORIZATION NEEDED"
//   no token after "Basic", or no ':' in the first word of the decoded text
//                                           -> "Status: 400 BAD REQUEST"
// Results: 0 accepted; 1 refused (the run then ends with exit code 1).
int authenticate_request(std::string& user, std::string& password);

// Decodes a Basic token (base64; characters outside the alphabet skipped) and takes the first
// white-space-delimited word of the text apart at its first ':'. A token of any length is
// decoded whole.
// Results: true and `user` (before the ':') and `pass` (everything after it, later colons
// included); false, with both untouched, when the word holds no ':' (or there is none).
bool decode_basic_credentials(const char* token, std::string& user, std::string& pass);
