// Warnings for command-line arguments that match no option: a misspelt option, a word that is
// the value of nothing, an option of the web face's query; and for a number option whose value
// is no number (-timeout:30s is read as 30, -timeout:abc as 0). They go to standard error only; the
// run itself goes on as if the argument were not there.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

struct RunOptions;

// The option the misspelt `arg` most likely meant ("-s:" for "-sbj:x"), or "" when no option
// is close. Compared by the name part: up to and including the first ':', else the whole
// argument; letter case aside.
std::string_view nearest_option(std::string_view arg);

// The warning line for one argument, without its line end, or "" when `arg` is an option
// (with a number where it takes one).
// `previous` is the argument before it ("" for the first).
std::string unknown_option_warning(std::string_view arg, std::string_view previous = {});

// Writes a warning line for every argument of argv[1..argc-1] that matches no option.
void warn_unknown_options(int argc, const char* const argv[], std::ostream& err);

// The warning for a reader run given -msg: before -user: (the option is then a message text,
// which a reader run does not use), without its line end; "" for any other run.
std::string misplaced_message_number_warning(const RunOptions& options);
