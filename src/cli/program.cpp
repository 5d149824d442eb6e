#include "cli/program.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/option_loop.h"
#include "cli/password_source.h"
#include "cli/query_arguments.h"
#include "cli/usage.h"
#include "platform/console.h"
#include "platform/process_limit.h"
#include "web/cgi_intake.h"
#include "web/mailbox_face.h"
#include "web/run_options.h"
#include "web/send_face.h"
#include "web/web_request.h"

int run_program(int argc, const char* const argv[]) {
    if (argc <= 1) {
        // A web server that leaves the query in QUERY_STRING: its words are the arguments.
        if (const std::vector<std::string> words = cgi_query_arguments(); !words.empty()) {
            std::vector<const char*> args{argc == 1 ? argv[0] : "zenmar"};
            for (const std::string& word : words) args.push_back(word.c_str());
            args.push_back(nullptr);
            return run_program(static_cast<int>(words.size() + 1), args.data());
        }
        write_usage(std::cout);
        return 1;
    }
    // The C++ streams stay in step with the process's standard streams, so text written
    // straight to standard output appears in the order it was written.
    std::ios::sync_with_stdio(true);

    RunOptions options;
    // A web request takes its options from the query alone: arguments that a web server split
    // off at '+' must never act as command-line options (-a:, -file:, -log: name server files).
    const bool web = std::strncmp(argv[1], "-cgi", 4) == 0;
    if (web) {
        if (run_cgi_intake(argc, argv, options) != 0) return 1;
        // A web request ends in time, whatever its servers or its client do.
        const std::int32_t seconds = options.site.request_seconds;
        platform::end_process_after(static_cast<std::int64_t>(seconds) * 1000,
                                    "\nTimed out: the request took longer than " +
                                        std::to_string(seconds) + " seconds\n");
    } else {
        read_options(argc, argv, options);
    }
    if (!options.log_file.empty()) {
        std::cout.flush();
        platform::redirect_stdout_append(options.log_file.c_str());
    }
    if (!options.cgi) {
        // The password of every login, wherever it comes from, before any connection.
        if (const std::string refused = take_password(options); !refused.empty()) {
            std::cout << refused << std::endl;
            return 1;
        }
    }
    int code;
    if (options.cgi)
        code = run_web_request(options);
    else if (!options.from.empty() || options.user.empty())
        code = run_send_face(options);
    else
        code = run_mailbox_face(options);
    std::cout.flush();
    return code;
}
