#include "send/send_run.h"

#include <fstream>
#include <iostream>
#include <string>

#include "compose/send_batch.h"
#include "compose/send_report.h"
#include "core/text_helpers.h"
#include "core/verbose.h"
#include "net/mail_client.h"
#include "net/nntp_client.h"
#include "net/smtp_client.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

// Stops the run with its message; the clients are destroyed on the way out, which closes an
// open connection without a QUIT.
int fail(const std::string& message) {
    std::cout << message << std::endl;
    return 1;
}

bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The whole data file, up to its first 0 byte.
std::string read_data_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

void append_recipient_file(const char* path, std::string& to) {
    std::ifstream in(path);
    if (!in) return;
    std::string line;
    while (read_line(in, line)) {
        if (line.empty()) continue;
        if (!to.empty()) to += ',';
        to += line;
    }
}

std::string read_message_lines(std::istream& in) {
    std::string text, line;
    while (read_line(in, line)) {
        text += line;
        text += '\n';
    }
    return text;
}

namespace {

SharedString shared(const std::string& text) { return SharedString::from_bytes(text.data(), text.size()); }

int send_with(MailClient& client, SendJob& s) {
    client.raw = s.raw;
    client.use_mime = s.mime_headers;
    client.map_8bit = s.map_8bit;
    client.binary = s.binary_attachments;
    client.remove_attachments = s.remove_files;
    client.trace = verbose;
    client.set_buffer_size(s.buffer_size);
    for (const std::string& path : s.attachments) client.add_attachment(path.c_str());

    if (!s.recipient_file.empty()) append_recipient_file(s.recipient_file.c_str(), s.to);

    const bool batch = s.import_batch || s.headers_from_text;
    if (s.from.empty() && !batch) return fail("Missing from address");
    if (s.verify_sender && !is_valid_address(s.from.c_str()))
        return fail("Invalid email address: '" + std::string(s.from.c_str()) + "'");
    if (s.to.empty() && !batch) return fail("Missing to address");
    platform::FileStatus status;
    if (!s.data_file.empty() && !platform::file_status(s.data_file.c_str(), status))
        return fail("Missing data file: " + std::string(s.data_file.c_str()));

    if (!s.text.empty()) {
        // the text given on the command line wins over a data file
    } else if (!s.data_file.empty()) {
        s.text = read_data_file(s.data_file.c_str());
    } else if (!s.no_text && !s.text_from_request) {
        platform::set_stdin_binary();
        s.text = read_message_lines(std::cin);
    }

    int connected = client.connect(s.host.c_str(), s.service.c_str());
    if (connected < 0)
        return fail("Could not connect to server: " + std::string(s.host.c_str()) + ":" +
                    s.service.c_str() + ", error= " + std::to_string(connected));
    if (verbose)
        std::cout << "Connected to '" << s.host.c_str() << ":" << s.service.c_str() << "'" << std::endl;
    if (!s.data_file.empty() && s.remove_files) platform::remove_file(s.data_file.c_str());

    const int html = s.html ? 1 : 0;
    int failed = batch ? send_batch(s.headers_from_text ? 1 : 0, client, shared(s.text), html,
                                    s.copies, shared(s.to))
                       : send_report(client, shared(s.from), shared(s.to), shared(s.cc),
                                     shared(s.subject), shared(s.text), html, s.copies);
    if (failed != 0) return 1;

    client.close();
    if (verbose) std::cout << "Disconnected" << std::endl;
    return 0;
}

}  // namespace

int run_send(SendJob job) {
    if (job.news) {
        NntpClient client(1, 1);
        client.noarchive = job.no_archive;
        if (!job.news_user.empty())
            client.set_credentials(job.news_user.c_str(), job.news_password.c_str());
        return send_with(client, job);
    }
    SmtpClient client(1, 1);
    return send_with(client, job);
}
