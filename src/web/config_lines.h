// The lines of the configuration file zenmar.txt: one keyword per line, the rest of the line
// after the first word and the blanks after it is the value. Keywords (any letter case, tested
// as a prefix of the line over their own length, in this order):
//   HOST        the host
//   TITLE       the look's title, and its heading as "<h2><center>" + value + "</center></h2>"
//   HEADER      the heading (HTML, written out as it is)
//   TRAILER     the trailer
//   BACKGROUND  the body's background image
//   TEXT        the text colour
//   BGCOLOR     the background colour
//   UPLOADLIMIT the largest upload a web request may bring, in bytes: a decimal number (blanks
//               after it allowed); a line with any other value changes nothing
//   EXTRACTLIFETIME  minutes an attachment extracted for a web request stays: a decimal number
//               as for UPLOADLIMIT
//   SESSIONIDLE the minutes a web session lives without a request: 1 to kMaxSessionIdleMinutes
//               (a line with any other value changes nothing)
//   TIMELIMIT   the seconds a web request may take in all: 1 to kMaxRequestSeconds (a line
//               with any other value changes nothing)
//   SMTPTLS, POP3TLS, NNTPTLS  how the web face's connections of that protocol are encrypted:
//               TLS (the handshake right after connecting), STARTTLS (the protocol's command
//               after the greeting) or OFF, in any letter case (any other value changes nothing)
//   CAFILE      the file of the authorities that the servers' certificates must chain to; an
//               empty value for the system's trust store
//   INSECURE    YES: the servers' certificates are not checked; NO: they are (the default)
//   SMTPLOGIN   YES: a web send logs in to the mail server with the mailbox login's user name
//               and password (over TLS only); NO: it does not (the default)
// Any other line is a comment. A later line replaces what an earlier one set, except that every
// HOST line adds its host to the site's list.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "web/run_options.h"

// The longest idle time a configuration may give a web session: one week.
inline constexpr std::uint64_t kMaxSessionIdleMinutes = 7 * 24 * 60;

// The longest time a configuration may give a web request: one hour.
inline constexpr std::uint64_t kMaxRequestSeconds = 60 * 60;

// Longest configuration line; a longer one goes on as the next line.
inline constexpr std::size_t kMaxConfigLine = 1023;

// Reads configuration lines from `in` up to its end into `options`: the last host, the look and
// the upload limit.
void read_config_lines(RunOptions& options, std::istream& in);

// Reads the lines that concern the whole site: every HOST line's host, in order, the
// extraction lifetime, the session idle time, the request time limit, the encryption of the
// connections and the mail server login.
void read_site_lines(SiteSettings& site, std::istream& in);
