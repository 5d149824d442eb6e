// The lines of the configuration file zenmar.txt: one keyword per line, the rest of the line
// after the first word and the blanks after it is the value. Keywords (any letter case, tested
// as a prefix of the line over their own length, in this order):
//   HOST        host
//   TITLE       title, and header as "<h2><center>" + value + "</center></h2>"
//   HEADER      header (HTML, written out as it is)
//   TRAILER     trailer
//   BACKGROUND  background as " background=\"" + value + "\""
//   TEXT        text_color as " text=\"" + value + "\""
//   BGCOLOR     bgcolor as " bgcolor=\"" + value + "\""
// Any other line is a comment. A later line replaces what an earlier one set.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "cli/run_settings.h"

// Longest configuration line; a longer one goes on as the next line.
inline constexpr std::size_t kMaxConfigLine = 1023;

// Reads configuration lines from `in` up to its end into `settings`.
void read_config_lines(RunSettings& settings, std::istream& in);
