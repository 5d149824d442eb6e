// The help text of `zenmar --help` and the version lines of `zenmar --version`. Every option
// of the program is described once, in the table behind write_help.
#pragma once

#include <iosfwd>
#include <string_view>

// "--help", "-help", "-h", "-?": the first argument that asks for the help text.
bool is_help_argument(std::string_view arg);
// "--version", "-version".
bool is_version_argument(std::string_view arg);

// The help text: the faces, every option grouped by face with one line each, examples, the exit
// codes and where the manual page and README are.
void write_help(std::ostream& out);

// "zenmar VERSION" and a line naming the TLS library.
void write_version(std::ostream& out);
