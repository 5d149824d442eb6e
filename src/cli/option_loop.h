// The command-line option loop: every argument after the program name, in order, compared
// with the option table; the first match is taken, arguments matching nothing are ignored.
#pragma once

#include <cstdint>

#include "cli/run_settings.h"

class MailClient;

// Reads argv[1..argc-1] into `settings`. `-a:` and `-dir:` add names to the attachment list of
// the client `settings.sender` names when they are read; `-news` makes `news_client` the sender.
void read_options(int argc, const char* const argv[], RunSettings& settings,
                  MailClient* news_client);

// Decimal number as the options read it: optional leading white space, optional sign, digits up
// to the first other character; no digits give 0. Values beyond 32 bits are held at the limit.
std::int32_t read_number(const char* text);

// Adds every file that a -dir: pattern lists to `client`'s attachments. Each name is joined to
// the pattern's directory part, so that the file is found where the pattern found it.
void add_directory_attachments(MailClient& client, const char* pattern);
