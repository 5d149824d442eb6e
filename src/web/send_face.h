// The sender face as the program runs it: for a web request first the end of the response
// header block and, on the reply page's send, the head of the page that shows the result;
// every line of a web send is then page text.
#pragma once

#include "web/run_options.h"

// Results: the exit code.
int run_send_face(const RunOptions& options);
