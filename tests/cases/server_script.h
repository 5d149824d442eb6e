// The `server` file of a case: the steps of the scripted server, one a line.
//
//     # a comment               (lines starting with '#' and empty lines are skipped)
//     send TEXT                 send TEXT
//     answer TEXT               read one line, then send TEXT
//     read_line                 read one line
//     read_until TEXT           read lines until one equals TEXT
//     read_bytes N              read N bytes
//     read_data                 read lines until ".\r\n"
//     read_to_close             read until the client closes
//     pause MS                  sleep MS milliseconds
//     close                     close the connection now
//     next                      the steps after it play on the next connection accepted
//
// TEXT on the line takes the escapes \r \n \t \\ and \xHH. TEXT may instead be a block:
// "<<WORD" at the end of the line, then lines taken as they are up to a line "WORD"; each of
// them goes out followed by "\r\n".
#pragma once

#include <string_view>
#include <vector>

#include "support/scripted_server.h"

namespace cases {

// The scripts of the connections, in order; none for a text without steps (no connection is
// expected). Throws std::runtime_error naming the line of a step it does not understand.
std::vector<testing_support::Script> parse_server_script(std::string_view text);

// TEXT with its escapes resolved. Throws std::runtime_error for an unknown escape.
std::string unescape(std::string_view text);

}  // namespace cases
