// The arguments of a run that a web server started without any: some servers hand a CGI
// program its query as arguments (split at '+', see web/search_words.h), others leave it in
// QUERY_STRING alone. The program then makes the same arguments itself, so that a request runs
// alike under either kind of server.
#pragma once

#include <string>
#include <vector>

// The words of QUERY_STRING when the run is a CGI run (GATEWAY_INTERFACE set) whose query
// gives an argument list, and the first word is a web request ("-cgi..."). Empty otherwise:
// such a run goes on without arguments (the usage text). A query of other words would be
// command-line options, which a web request never gives: the name of a program that a site's
// own CGI script runs without arguments must not pick up that script's query either.
std::vector<std::string> cgi_query_arguments();

// True when the arguments argv[1..argc-1] are the words of a web request's query that a web
// server passed on (GATEWAY_INTERFACE set, the same words as QUERY_STRING) and they are no
// web request: a URL must not drive the command-line faces (-a:, -file:, -log: name files of
// the server). A site's own CGI script that runs the program with arguments of its own is not
// affected: its arguments are not its query's words.
bool arguments_from_foreign_query(int argc, const char* const argv[]);
