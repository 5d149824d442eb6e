#include "cli/program.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/option_loop.h"
#include "cli/option_warnings.h"
#include "cli/password_source.h"
#include "cli/query_arguments.h"
#include "cli/usage.h"
#include "core/failure_note.h"
#include "platform/console.h"
#include "platform/process_limit.h"
#include "reader/terminal_text.h"
#include "web/cgi_intake.h"
#include "web/mailbox_face.h"
#include "web/run_options.h"
#include "web/send_face.h"
#include "web/web_request.h"

namespace {

// The one line on standard error that says in words why the run failed. What a server put in
// it can neither break the line nor, on a terminal, steer the terminal.
void write_failure_words(const std::string& words) {
    if (words.empty()) return;
    std::string line = platform::stderr_is_terminal() ? terminal_safe_text(words) : words;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "zenmar: " << line << std::endl;
}

// What stops a command-line run before any work, noted for standard error: a -cnt: that is no
// positive number, a password that may not be taken. Results: the line that says so, or "".
std::string command_line_fault(RunOptions& options) {
    std::string line;
    if (options.invalid_copies)
        line = "Invalid number of copies: '" + *options.invalid_copies + "'";
    else
        // The password of every login, wherever it comes from, before any connection.
        line = take_password(options);
    if (!line.empty()) note_failure_line(line);
    return line;
}

}  // namespace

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
    if (arguments_from_foreign_query(argc, argv)) {
        // Handled as a request without a usable query: nothing of it is acted on.
        write_usage(std::cout);
        return 1;
    }
    if (is_help_argument(argv[1])) {
        write_help(std::cout);
        return 0;
    }
    if (is_version_argument(argv[1])) {
        write_version(std::cout);
        return 0;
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
        warn_unknown_options(argc, argv, std::cerr);
        if (const std::string line = misplaced_message_number_warning(options); !line.empty())
            std::cerr << line << std::endl;
    }
    if (!options.log_file.empty()) {
        std::cout.flush();
        std::string why;
        if (platform::redirect_stdout_append(options.log_file.c_str(), &why) == 0 && !web) {
            // Nothing is done that could not be reported.
            write_failure_words("cannot open the log file " + options.log_file + ": " + why);
            return 1;
        }
    }
    int code = 1;
    if (options.cgi)
        code = run_web_request(options);
    else if (const std::string refused = command_line_fault(options); !refused.empty())
        std::cout << refused << std::endl;
    else if (!options.from.empty() || options.user.empty())
        code = run_send_face(options);
    else
        code = run_mailbox_face(options);
    std::cout.flush();
    if (code != 0 && !options.cgi) write_failure_words(failure_note());
    return code;
}
