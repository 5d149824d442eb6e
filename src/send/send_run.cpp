#include "send/send_run.h"

#include <fstream>
#include <iostream>
#include <string>

#include "core/failure_note.h"
#include "core/readable_file.h"
#include "core/text_helpers.h"
#include "core/verbose.h"
#include "mime/attachment_list.h"
#include "net/reply.h"
#include "send/mail_sender.h"
#include "send/recipient_file.h"
#include "send/send_batch.h"
#include "send/send_report.h"
#include "platform/console.h"
#include "platform/file_streams.h"
#include "platform/files.h"

namespace {

// Stops the run with its message; the sender is destroyed on the way out, which closes an
// open connection without a QUIT.
int fail(const std::string& message, SendOutput& out) {
    out.line(message);
    note_failure_line(message);
    return 1;
}

// The whole data file, up to its first 0 byte.
std::string read_data_file(const char* path) {
    std::ifstream in = platform::open_input_stream(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// The job's switches on the sender.
void configure(MailSender& sender, const SendJob& s, SendOutput& out) {
    sender.options = s.writing;
    sender.trace = verbose != 0;
    sender.set_trace_sink(out);
    sender.attachments = s.attachments;
    sender.set_time_limits(s.limits);
    sender.set_tls(s.tls);
    sender.set_login(s.login);
}

// The checks before any connection. Results: "" when the run goes on, else its message.
std::string failed_check(const SendJob& s, bool batch) {
    if (s.from.empty() && !batch) return "Missing from address";
    if (s.verify_sender && !is_valid_address(s.from.c_str()))
        return "Invalid email address: '" + std::string(s.from.c_str()) + "'";
    if (s.to.empty() && !batch) return "Missing to address";
    platform::FileStatus status;
    if (!s.data_file.empty() && !platform::file_status(s.data_file.c_str(), status))
        return "Missing data file: " + std::string(s.data_file.c_str());
    if (!s.data_file.empty()) {
        if (std::string line = file_problem_line("Data file", s.data_file); !line.empty())
            return line;
    }
    // A message goes with every file asked for, or not at all.
    return mime::attachment_problem(s.attachments);
}

// The message text: -msg: wins over a data file, which wins over standard input (not read with
// -nomsg, nor in a web request with a form body).
void take_message_text(SendJob& s) {
    if (!s.text.empty()) return;
    if (!s.data_file.empty()) {
        s.text = read_data_file(s.data_file.c_str());
    } else if (!s.no_text && !s.text_from_request) {
        if (platform::stdin_is_terminal())
            std::cerr << "zenmar: type the message, end it with " << platform::end_of_input_keys()
                      << " on a line of its own" << std::endl;
        platform::set_stdin_binary();
        s.text = read_message_lines(std::cin);
    }
}

}  // namespace

int run_send(SendJob s, SendOutput& out) {
    MailSender sender(s.news ? MailSender::Protocol::nntp : MailSender::Protocol::smtp);
    configure(sender, s, out);
    if (!s.recipient_file.empty()) {
        // A run never goes to fewer recipients than it was asked to.
        const std::string line = file_problem_line("Recipient list", s.recipient_file);
        if (!line.empty()) return fail(line, out);
        append_recipient_file(s.recipient_file, s.to);
    }
    const bool batch = s.import_batch || s.headers_from_text;
    if (const std::string message = failed_check(s, batch); !message.empty()) return fail(message, out);
    take_message_text(s);
    if (s.tls.on() && !s.tls.verify) out.line(std::string(net::kUncheckedCertificateWarning));

    const int connected = sender.connect(s.host, s.service);
    if (connected < 0) {
        write_reply_problem(sender, out);
        out.line("Could not connect to server: " + std::string(s.host.c_str()) + ":" +
                 s.service.c_str() + ", error= " + std::to_string(connected));
        note_failure(sender.failure_words());
        return 1;
    }
    if (s.news && !s.news_user.empty() && !s.login.given()) sender.set_credentials(s.news_user, s.news_password);
    if (verbose)
        out.line("Connected to '" + std::string(s.host.c_str()) + ":" + s.service.c_str() + "'");
    if (!s.data_file.empty() && s.remove_data_file) platform::remove_file(s.data_file.c_str());

    const int failed =
        batch ? send_batch(s.headers_from_text ? 1 : 0, sender, s.text, s.html, s.copies, s.to,
                           s.file_items, out)
              : send_report(sender, OutgoingMessage{s.from, s.to, s.cc, s.subject, s.text, s.html},
                            s.copies, out);
    if (failed != 0) return 1;

    // A server that closed the connection before its reply to the last message confirmed none
    // of what came after: the report lines stay as they are, but the run did not succeed.
    const bool unconfirmed = sender.last_reply().status == net::Reply::Status::closed;
    if (unconfirmed)
        note_failure("the server closed the connection before it accepted the message");
    sender.close();
    if (verbose) out.line("Disconnected");
    return unconfirmed ? 1 : 0;
}
