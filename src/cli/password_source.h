// Where a run's password comes from: -pass: on the command line, the first line of the file
// that -passfile: names, or the environment variable ZENMAR_PASSWORD. Whichever it is fills the
// one password field, so every login of the run (POP3, SMTP AUTH, AUTHINFO) takes it. A web
// request never comes here: its password comes from its login.
#pragma once

#include <string>
#include <string_view>

#include "web/run_options.h"

inline constexpr char kPasswordVariable[] = "ZENMAR_PASSWORD";

enum class PasswordSource { argument, file, environment, none };

// -pass: when it gave a password, else -passfile: when it named a file, else the environment
// variable when it is set to a value (`environment` null when it is not set).
PasswordSource choose_password_source(std::string_view argument, std::string_view file,
                                      const char* environment);

// The text up to its first line end (LF or CR LF), which is dropped; the whole text when it has
// none.
std::string_view first_line(std::string_view text);

// Fills options.password from its source. Results: "" when the run goes on, else the line that
// refuses it (a password file that is not private or cannot be read):
//   Refused: the password file FILE can be read by other users
//   Refused: the password file FILE is not a regular file
//   Refused: the password file FILE cannot be read
std::string take_password(RunOptions& options);
