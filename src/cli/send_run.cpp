/*
 * Carries out one sending run from filled settings, for SMTP or news. run_send copies the settings
 * into a MailSender, checks addresses and files, loads the message text, and only then connects
 * and hands over to send_batch or send_report. Faults found before the connection is made
 * therefore cost no contact with the server. The helpers turn files and standard input into
 * recipients and text.
 */
#include "cli/send_run.h"

#include <fstream>
#include <iostream>
#include <string>

#include "cli/faces.h"
#include "send/send_batch.h"
#include "send/send_report.h"
#include "core/text_helpers.h"
#include "core/verbose.h"
#include "send/mail_sender.h"
#include "platform/console.h"
#include "platform/files.h"
#include "web/web_pages.h"

namespace {

// Stops the run with its message; the clients are destroyed on the way out, which closes an
// open connection without a QUIT.
int fail(const std::string& message) {
    std::cout << message << std::endl;
    return 1;
}

// Drops one CR before the LF, so CR LF and LF input give the same lines. A last line without a
// line end still counts.
bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The whole data file, up to its first 0 byte.
std::string read_data_file(const char* path) {
    // A file that cannot be opened yields an empty text.
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

// Extends the list already in `to`: "a@x" and the lines "b@x", "" and "c@x" give "a@x,b@x,c@x". A
// file that cannot be opened leaves `to` as it was.
void append_recipient_file(const char* path, SharedString& to) {
    std::ifstream in(path);
    if (!in) return;
    std::string list = to.c_str(), line;
    while (read_line(in, line)) {
        if (line.empty()) continue;
        if (!list.empty()) list += ',';
        list += line;
    }
    to = SharedString::from_bytes(list.data(), list.size());
}

// Each line comes back ended by LF, the last one too: "a\r\nb" becomes "a\nb\n".
std::string read_message_lines(std::istream& in) {
    std::string text, line;
    while (read_line(in, line)) {
        text += line;
        text += '\n';
    }
    return text;
}

int run_send(RunSettings& s) {
    MailSender client(s.news ? MailSender::Protocol::nntp : MailSender::Protocol::smtp);
    client.options.raw = s.raw != 0;
    client.options.use_mime = s.use_mime != 0;
    client.options.map_8bit = s.map_8bit != 0;
    client.options.binary = s.binary != 0;
    client.options.remove_attachments = s.rm != 0;
    client.options.noarchive = s.noarchive != 0;
    client.options.buffer_size = s.bufsiz <= 0 ? 64 : s.bufsiz;
    client.trace = verbose != 0;
    client.attachments = s.attachments;

    if (s.cgi) std::cout << std::endl;  // ends the response header block (or opens the body)
    if (s.cgi && s.reply) write_result_page_head(s);

    // Comes before the check for a missing to address, so that -tolist: alone is enough.
    if (!s.tolist.empty()) append_recipient_file(s.tolist.c_str(), s.to);

    // A batch may start without the from and to settings, so the two checks for missing addresses
    // pass it by.
    const bool batch = s.import || s.scan_headers;
    if (s.from.empty() && !batch) return fail("Missing from address");
    if (s.verify && !is_valid_address(s.from.c_str()))
        return fail("Invalid email address: '" + std::string(s.from.c_str()) + "'");
    if (s.to.empty() && !batch) return fail("Missing to address");
    platform::FileStatus status;
    // Checked even when -msg: supplies the text: a named file that does not exist stops the run.
    if (!s.file.empty() && !platform::file_status(s.file.c_str(), status))
        return fail("Missing data file: " + std::string(s.file.c_str()));

    if (!s.msg.empty()) {
        // the text given on the command line wins over a data file
    } else if (!s.file.empty()) {
        std::string text = read_data_file(s.file.c_str());
        s.msg = SharedString::from_bytes(text.data(), text.size());
    } else if (!s.nomsg && !(s.cgi && s.post)) {
        // Reached only without text or file, without -nomsg, and outside a web post, whose
        // standard input carries the request body.
        platform::set_stdin_binary();
        std::string text = read_message_lines(std::cin);
        s.msg = SharedString::from_bytes(text.data(), text.size());
    }

    const SharedString& service = s.news ? s.nntp_port : s.smtp_port;
    int connected = client.connect(s.host.c_str(), service.c_str());
    if (connected < 0) write_invalid_reply(client.last_reply());
    if (connected < 0)
        return fail("Could not connect to server: " + std::string(s.host.c_str()) + ":" +
                    service.c_str() + ", error= " + std::to_string(connected));
    if (s.news && !s.user.empty()) client.set_credentials(s.user.c_str(), s.pass.c_str());
    if (verbose)
        std::cout << "Connected to '" << s.host << ":" << service << "'" << std::endl;
    // Removal waits for a successful connect, so a server that cannot be reached leaves the data
    // file in place.
    if (!s.file.empty() && s.rm) platform::remove_file(s.file.c_str());

    int failed = batch ? send_batch(s.scan_headers, client, s.msg, s.html, s.cnt, s.to)
                       : send_report(client, s.from, s.to, s.cc, s.subject, s.msg, s.html, s.cnt);
    // Leaves without close(); the client's destruction ends the connection.
    if (failed != 0) return 1;

    client.close();
    if (verbose) std::cout << "Disconnected" << std::endl;
    return 0;
}
