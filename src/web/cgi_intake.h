// The intake of a web request: the query (passed as the arguments), the data directory from
// ZENMAR_PATH, and the first response header lines. run_cgi_intake itself is declared with the
// other faces in cli/faces.h:
//
//   int run_cgi_intake(int argc, const char* const argv[], RunSettings& settings);
//
// It sets the web defaults, joins and scans the query into `settings` (see query_scanner.h),
// reads the configuration file at -title, writes the -get file header lines at -get, one
// "NOT MATCHED: name" line for each option it does not know, then "Location: ..." (after
// -redirect), "Content-Type: ..." and the content security line.
// Results: 0 to go on with the run; 1 when a path named by the request was refused: the line
// "Attempted path indirection" has then been written and nothing else follows.
#pragma once

#include "cli/faces.h"

// The data directory of a run without ZENMAR_PATH (or with it empty).
inline constexpr char kDefaultDataDirectory[] = "/tmp";

// The line written when a request names a path that could lead out of the data directory.
inline constexpr char kPathRefusal[] = "Attempted path indirection";
