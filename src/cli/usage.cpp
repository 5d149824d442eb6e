/*
 * Holds the two usage texts and prints them, the sender's before the reader's. The pointers are
 * const and get external linkage only through the extern declarations in usage.h, so that include
 * has to stay.
 */
#include "cli/usage.h"

#include <ostream>

// The pieces join into one line, so each needs its own blank where two options meet.
const char* const usage_send_line =
    "Usage: zenmar [-v] [ -cgi:query | [-host:server] [-port:smtp|nntp] "
    "[-to:\"address[,...]\" | -tolist:filename] [-cc:\"address[,...]\"] -from:\"address\" "
    "[-verify] [-s:\"subject\"] [-import] [-t] [-file:filename] [-rm] [-nomsg | -msg:\"text\"] "
    "[-cnt:number] [-log:filename] [-binary] [-html] [-news -noarchive] [-raw] "
    "[-a:filename ...] [-dir:dirname] ]";

const char* const usage_read_line =
    "Usage: zenmar [-v] [ -cgi:query | [-host:server] [-port:pop3] "
    "[[-user:userid -pass:password] | -auth] [-masq:\"username\"] [-relay:hostname] "
    "[-to:\"address\"] [-file:filename] [-extract] [-msg:nbr] [-reply] [-br] [-rm] "
    "[-every:mins] [-log:filename] [-html [-title] [-get:name]] ]";

void write_usage(std::ostream& out) {
    out << usage_send_line << '\n' << usage_read_line << '\n' << std::flush;
}
