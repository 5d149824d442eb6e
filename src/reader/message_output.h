// What the reader does with the body of a retrieved message: show it (its text, then its
// collected parts: pieces of text, and attachments written into the user's extraction
// directory and reported), or add it to the -file: output file.
#pragma once

#include <string>

#include "reader/reader_job.h"
#include "reader/mailbox_view.h"

class Pop3Client;

// Shows the text and takes every collected part of the last retrieved message.
// Without -reply the text goes to the view, then each unnamed part's text (up to a 0 byte it
// may hold; a part cut at its ceiling ends with the line saying so). With -reply the text
// becomes `reply_text` and the first unnamed part is appended to it; neither is shown. Every
// named part, already written into the user's extraction directory during the retrieval
// (console_extraction_directory, or the run's own, job.extraction_directory), gets its name
// there, reduced by safe_attachment_name and numbered when that name is taken (nothing is ever
// replaced), and is reported as an attachment under the name it got. The directory and its root are created private to the running user when missing.
// Results: 0; 1 when an attachment is due and the user name could lead out of the tree (the
// view then got the path refusal line), or the directory or its root is not a private directory
// of the running user (the view got the line saying so).
int show_message(Pop3Client& client, const ReaderJob& job, MailboxView& view,
                 std::string& reply_text);

// Adds the last retrieved message to the file `job.save_file` (created when missing, never
// truncated). Without -relay and -raw: the text and a line end, then each collected part: a
// named one, already written into the current directory during the retrieval, gets its name
// there (reduced by safe_attachment_name, numbered when taken) and the line "Attachment: NAME"
// with the name it got in the output file;
// an unnamed one goes into the output file followed by a line end. With -relay or -raw: the
// text alone.
// Nothing is shown. Results: "" when saved; else why not ("the file cannot be opened for
// writing", "writing to the file failed").
std::string save_message(Pop3Client& client, const ReaderJob& job);
