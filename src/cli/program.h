// The program's entry: usage, help and version texts, settings, option loop, web intake, log redirection and the
// choice among the sender, the reader and the web face. Returns the exit code
// (0 after a complete run or the help or version text, 1 after the usage text or any failure).
#pragma once

int run_program(int argc, const char* const argv[]);
