#include "cli/program.h"

#include <cstring>
#include <iostream>

#include "cli/faces.h"
#include "cli/option_loop.h"
#include "cli/run_settings.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "web/web_pages.h"

namespace {

// The sender; in the web face the empty line that ends the response header block comes first
// (and the result page head, for a reply).
int send_face(RunSettings& settings) {
    if (settings.cgi) std::cout << std::endl;
    if (settings.cgi && settings.reply) write_result_page_head(settings);
    return run_send(settings);
}

}  // namespace

int run_program(int argc, const char* const argv[]) {
    if (argc <= 1) {
        write_usage(std::cout);
        return 1;
    }
    // The C++ streams stay in step with the process's standard streams, so text written
    // straight to standard output appears in the order it was written.
    std::ios::sync_with_stdio(true);

    RunSettings settings;

    // A web request takes its options from the query alone: arguments that a web server split
    // off at '+' must never act as command-line options (-a:, -file:, -log: name server files).
    const bool web = std::strncmp(argv[1], "-cgi", 4) == 0;
    if (!web) read_options(argc, argv, settings);

    if (web) {
        settings.cgi = 1;
        if (run_cgi_intake(argc, argv, settings) != 0) return 1;
    }
    if (!settings.log.empty()) {
        std::cout.flush();
        platform::redirect_stdout_append(settings.log.c_str());
    }
    if (settings.cgi) read_web_form(settings);

    int code;
    if (settings.from.empty() && (!settings.user.empty() || settings.auth))
        code = run_mailbox(settings);
    else
        code = send_face(settings);
    std::cout.flush();
    return code;
}
