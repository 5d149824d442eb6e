// The words for a Windows Sockets error number, as a person reads them on standard error.
#pragma once

#include <string>

// The words for `error` (10061, or negated as the connections return it: -10061), for example
// "connection refused" or "host name not found"; "socket error N" for a number without words.
std::string socket_error_words(int error);
