// The intake of a web request: the query (passed as the arguments), the data directory from
// ZENMAR_PATH, and the first response header lines.
//
// run_cgi_intake sets the web defaults, joins and scans the query into `options` (see
// query_scanner.h),
// reads the configuration file at -title, writes the -get file header lines at -get, one
// "NOT MATCHED: name" line for each option it does not know, then "Location: ..." (after
// -redirect), "Content-Type: ..." and the content security line.
// A request that names files of the server (-file:, -a:, -tolist:, -import, -t, anywhere in
// the query) is refused before any option takes effect: the response is then the header block
// "Content-Type: text/html" and the content security line, an empty line and
// kServerFileRefusal in the page.
// Results: 0 to go on with the run; 1 when the request was refused that way, or when a -get
// name was refused: the line "Attempted path indirection" has then been written and nothing
// else follows.
#pragma once

#include "web/run_options.h"

inline constexpr char kServerFileRefusal[] =
    "Refused: a web request cannot name files on the server (-file:, -a:, -tolist:, -import, -t)";

// The data directory of a run without ZENMAR_PATH (or with it empty).
inline constexpr char kDefaultDataDirectory[] = "/tmp";

int run_cgi_intake(int argc, const char* const argv[], RunOptions& options);
