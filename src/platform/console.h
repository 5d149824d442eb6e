// Standard streams and arguments of the process: binary mode, redirection of standard output
// to a log, whether a standard stream is a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Switches standard input or output to binary mode (no line-end translation).
// A no-op where the system makes no such difference.
void set_stdin_binary();
void set_stdout_binary();

// What the program does first: standard input, output and error go to binary mode, so every
// face writes its own line ends ("\n") and reads every byte, whatever the system.
void prepare_standard_streams();

// The program's arguments (argv[0] first) as UTF-8 text, from those main was given or, where
// the system hands main another encoding, from the system's own record of them.
std::vector<std::string> program_arguments(int argc, const char* const argv[]);

// The keys that end the input typed on a terminal ("Ctrl-D").
const char* end_of_input_keys();

// Points the process's standard output at `path`, opened for appending (created when missing,
// never truncated). Results: 1 redirected, 0 when the file cannot be opened; standard output
// is then closed, so what the run writes afterwards is lost, and `why` (when given) gets the
// system's words for the reason ("Permission denied").
int redirect_stdout_append(const char* path, std::string* why = nullptr);

// True when the process's standard output, input or error is a terminal (not a file, pipe or
// socket).
bool stdout_is_terminal();
bool stdin_is_terminal();
bool stderr_is_terminal();

// Writes bytes straight to the process's standard output, bypassing every stream buffer.
void write_stdout_direct(const char* data, std::size_t length);

}  // namespace platform
