// The intake of a web request: the query (passed as the arguments), the data directory from
// ZENMAR_PATH.
//
// run_cgi_intake sets the web defaults (the site settings of the configuration file, whose last
// host is the request's host until the query names one), joins and scans the query into
// `options` (see query_scanner.h) and reads the configuration file's look at -title. It notes
// each unknown item of the query as "NOT MATCHED: name" (HTML-escaped) in `options.page_notes`
// (a '-' inside a value is no item: it stays in the value and is never noted). The response's
// header lines come later, once the request's form and login are settled (web_request.h).
// A request that names files of the server (-file:, -a:, -tolist:, -import, -t, -passfile:, as
// any item of the query) is refused before any option takes effect: the response is then the
// header block "Content-Type: text/html" and the policy lines, an empty line and
// kServerFileRefusal in the page.
// A query longer than kMaxQueryBytes (request_limits.h) is refused the same way, with
// kQueryTooLong, before it is scanned.
// Results: 0 to go on with the run; 1 when the request was refused that way, or when a -get
// name was refused: the page header block, the notes so far and the line "Attempted path
// indirection" have then been written and nothing else follows.
#pragma once

#include "web/run_options.h"

inline constexpr char kServerFileRefusal[] =
    "Refused: a web request cannot name files on the server "
    "(-file:, -a:, -tolist:, -import, -t, -passfile:)";

int run_cgi_intake(int argc, const char* const argv[], RunOptions& options);
