#include "cli/program.h"

#include <cstring>
#include <iostream>
#include <memory>

#include "cli/faces.h"
#include "cli/option_loop.h"
#include "cli/run_settings.h"
#include "cli/usage.h"
#include "mailbox/pop3_client.h"
#include "net/nntp_client.h"
#include "net/smtp_client.h"
#include "platform/console.h"
#include "web/mailbox_face.h"

int run_program(int argc, const char* const argv[]) {
    if (argc <= 1) {
        write_usage(std::cout);
        return 1;
    }
    // The C++ streams stay in step with the process's standard streams, so text written
    // straight to standard output appears in the order it was written.
    std::ios::sync_with_stdio(true);

    RunSettings settings;
    auto nntp = std::make_unique<NntpClient>(1, 1);
    auto smtp = std::make_unique<SmtpClient>(1, 1);
    auto pop3 = std::make_unique<Pop3Client>();
    ProtocolClients clients{nntp.get(), smtp.get(), pop3.get()};
    settings.sender = smtp.get();

    // A web request takes its options from the query alone: arguments that a web server split
    // off at '+' must never act as command-line options (-a:, -file:, -log: name server files).
    const bool web = std::strncmp(argv[1], "-cgi", 4) == 0;
    if (!web) read_options(argc, argv, settings, nntp.get());

    if (web) {
        settings.cgi = 1;
        if (run_cgi_intake(argc, argv, settings, clients) != 0) return 1;
    }
    if (!settings.log.empty()) {
        std::cout.flush();
        platform::redirect_stdout_append(settings.log.c_str());
    }
    if (settings.cgi) read_web_form(settings, clients);

    int code;
    if (!settings.from.empty())
        code = run_send(settings, clients);
    else if (!settings.user.empty() || settings.auth)
        code = run_mailbox_face(settings);
    else
        code = run_send(settings, clients);
    std::cout.flush();
    return code;
}
