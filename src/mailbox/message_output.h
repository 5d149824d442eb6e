// What the mailbox run does with the body of a retrieved message: show it (its text, then its
// collected parts: pieces of text, and attachments written into the user's extraction
// directory and listed), or add it to the -file: output file.
#pragma once

#include <string>

#include "cli/run_settings.h"
#include "core/shared_string.h"

class Pop3Client;

// Shows the text and takes every collected part of the last retrieved message.
// Without -reply the text is written (in HTML inside "<pre>" ... "</pre>" with '&', '<' and '>'
// escaped, unless the message is text/html), then "<p>" in HTML; each unnamed part likewise
// (a text/html part unescaped). With -reply the text becomes `reply_text` and the first unnamed
// part is appended to it; nothing of them is written. Every named part is written to
// <data directory>/zenmar.tmp/~USER/NAME (directories created private to the running user,
// NAME reduced by safe_attachment_name) and listed after "Attachment: ", in HTML as a -get
// link with its type. A line end ends the message.
// Results: 0; 1 when an attachment is due and the user name could lead out of the tree
// ("Attempted path indirection" has then been written).
int show_message(Pop3Client& client, const RunSettings& settings, SharedString& reply_text);

// Adds the last retrieved message to the file `settings.file` (created when missing, never
// truncated). Without -relay and -raw: the text and a line end, then each collected part: a
// named one as a file of its own in the current directory (its name reduced by
// safe_attachment_name) and the line "Attachment: NAME" in the output file, an unnamed one
// into the output file followed by a line end. With -relay or -raw: the text alone.
// Nothing is written to standard output; a file that cannot be opened gets nothing.
void save_message(Pop3Client& client, const RunSettings& settings);

// The user's extraction directory, created (private to the running user) when missing.
// Results: true and `path`; false when the user name holds '/', '\\', ".." or a 0 byte, or when
// the directory is not a real directory of the running user (a planted link, another owner).
bool prepare_extraction_directory(const SharedString& user, std::string& path);
