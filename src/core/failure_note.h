// The reason a run failed, in words, for the one line the program writes to standard error
// when it ends with a failure ("zenmar: connection refused by mail.example.com port 25").
// Each failure that ends a run (or a message of a batch) notes its words where its lines are
// written; the last one noted is the run's reason.
#pragma once

#include <string>
#include <string_view>

void note_failure(std::string words);

// A report line of the program ("Attachment not found: report.pdf") as words: its line end
// dropped, its first letter in lower case unless the first word is an abbreviation ("TLS").
std::string words_of_line(std::string_view line);

// Notes words_of_line(line).
void note_failure_line(std::string_view line);

// The words noted last ("" when none).
const std::string& failure_note();

// Forgets what was noted.
void clear_failure_note();
