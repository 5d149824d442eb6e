// The arguments a CGI program gets from a query by the search-string rule: a query that holds
// no unencoded '=' is split at every '+', and each word, URL-decoded, is one argument. Some web
// servers pass a query that way themselves; others leave it in QUERY_STRING alone, and the
// program then splits it here (cli/query_arguments.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The words of `query`, in order. A run of '+' gives empty words between them, so that the
// words joined with '+' give back the query with its escapes decoded (as join_query does).
// A "%2B" decodes to a '+' inside its word and splits nothing.
// No argument list (std::nullopt) for an empty query, a query with an unencoded '=' (a form's
// fields, not search words), a '%' not followed by two hexadecimal digits, and a 0 byte, as
// such or as "%00": a command-line argument cannot hold one, and no part of the list is made
// when one of its words cannot be.
// Linear in the length of the query.
std::optional<std::vector<std::string>> search_words(std::string_view query);
