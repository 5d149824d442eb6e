#include "send/send_run.h"

#include <fstream>
#include <iostream>
#include <string>

#include "core/text_helpers.h"
#include "core/verbose.h"
#include "send/mail_sender.h"
#include "send/recipient_file.h"
#include "send/send_batch.h"
#include "send/send_report.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Stops the run with its message; the sender is destroyed on the way out, which closes an
// open connection without a QUIT.
int fail(const std::string& message) {
    std::cout << message << std::endl;
    return 1;
}

// The whole data file, up to its first 0 byte.
std::string read_data_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// The run's switches on the sender.
void configure(MailSender& sender, const RunSettings& s) {
    sender.options.raw = s.raw != 0;
    sender.options.use_mime = s.use_mime != 0;
    sender.options.map_8bit = s.map_8bit != 0;
    sender.options.binary = s.binary != 0;
    sender.options.remove_attachments = s.rm != 0;
    sender.options.noarchive = s.noarchive != 0;
    sender.options.buffer_size = s.bufsiz <= 0 ? 64 : s.bufsiz;
    sender.trace = verbose != 0;
    sender.attachments = s.attachments;
}

// The checks before any connection. Results: "" when the run goes on, else its message.
std::string failed_check(const RunSettings& s, bool batch) {
    if (s.from.empty() && !batch) return "Missing from address";
    if (s.verify && !is_valid_address(s.from.c_str()))
        return "Invalid email address: '" + std::string(s.from.c_str()) + "'";
    if (s.to.empty() && !batch) return "Missing to address";
    platform::FileStatus status;
    if (!s.file.empty() && !platform::file_status(s.file.c_str(), status))
        return "Missing data file: " + std::string(s.file.c_str());
    return std::string();
}

// The message text: -msg: wins over a data file, which wins over standard input (not read with
// -nomsg, nor in a web request with a form body).
void take_message_text(RunSettings& s) {
    if (!s.msg.empty()) return;
    std::string text;
    if (!s.file.empty()) {
        text = read_data_file(s.file.c_str());
    } else if (!s.nomsg && !(s.cgi && s.post)) {
        platform::set_stdin_binary();
        text = read_message_lines(std::cin);
    } else {
        return;
    }
    s.msg = SharedString::from_bytes(text.data(), text.size());
}

}  // namespace

int run_send(RunSettings& s) {
    MailSender sender(s.news ? MailSender::Protocol::nntp : MailSender::Protocol::smtp);
    configure(sender, s);
    if (!s.tolist.empty()) {
        std::string to(s.to.c_str(), static_cast<std::size_t>(s.to.length()));
        append_recipient_file(s.tolist.c_str(), to);
        s.to = SharedString::from_bytes(to.data(), to.size());
    }
    const bool batch = s.import || s.scan_headers;
    if (const std::string message = failed_check(s, batch); !message.empty()) return fail(message);
    take_message_text(s);

    const SharedString& service = s.news ? s.nntp_port : s.smtp_port;
    const int connected = sender.connect(s.host.c_str(), service.c_str());
    if (connected < 0) {
        write_invalid_reply(sender.last_reply());
        return fail("Could not connect to server: " + std::string(s.host.c_str()) + ":" +
                    service.c_str() + ", error= " + std::to_string(connected));
    }
    if (s.news && !s.user.empty()) sender.set_credentials(s.user.c_str(), s.pass.c_str());
    if (verbose)
        std::cout << "Connected to '" << s.host << ":" << service << "'" << std::endl;
    if (!s.file.empty() && s.rm) platform::remove_file(s.file.c_str());

    const int failed = batch ? send_batch(s.scan_headers, sender, s.msg, s.html, s.cnt, s.to)
                             : send_report(sender, s.from, s.to, s.cc, s.subject, s.msg, s.html, s.cnt);
    if (failed != 0) return 1;

    sender.close();
    if (verbose) std::cout << "Disconnected" << std::endl;
    return 0;
}
