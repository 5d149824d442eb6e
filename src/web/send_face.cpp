#include "web/send_face.h"

#include <iostream>

#include "send/send_run.h"
#include "web/run_jobs.h"
#include "web/web_pages.h"

int run_send_face(const RunOptions& options) {
    if (options.cgi) std::cout << std::endl;  // ends the response header block
    if (options.cgi && options.reply) write_result_page_head(options);
    return run_send(send_job(options));
}
