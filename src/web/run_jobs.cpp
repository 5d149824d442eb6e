#include "web/run_jobs.h"

#include <string>
#include <string_view>

namespace {

// A web request's connections are encrypted as the site says (zenmar.txt), whatever the request
// asked; the command line's as it said. With TLS on and no port named (a web request never
// names one) the protocol's TLS port is the service.
void take_tls(const RunOptions& o, std::string_view protocol, std::string& service,
              net::TlsSettings& tls) {
    if (!o.cgi) {
        tls = o.tls;
        return;
    }
    tls = o.site.tls.of(protocol);
    const std::string_view port = net::tls_default_service(protocol, tls.mode);
    if (!port.empty()) service = port;
}

// The mail server login of a send: the command line's -login:, or, for a web request of a site
// with SMTPLOGIN YES, the request's mailbox login (never in the clear).
net::LoginSettings login_settings(const RunOptions& o) {
    net::LoginSettings login;
    if (o.cgi) {
        if (!o.site.smtp_login || o.user.empty()) return login;
        login.user = o.user;
        login.password = o.password;
        return login;
    }
    if (o.login.empty()) return login;
    login.user = o.login;
    login.password = o.password;
    login.xoauth2 = o.xoauth2;
    login.cleartext = o.plain_auth;
    return login;
}

}  // namespace

// A web request never names a file of the server: its text comes in the body and its only
// attachments are the files it uploaded, the only files -rm may delete. The file of -get is one
// to deliver, never a text to send or a file to save messages to.
SendJob send_job(const RunOptions& o) {
    SendJob job;
    job.host = o.host;
    job.service = o.news ? o.nntp_service : o.smtp_service;
    job.news = o.news;
    job.news_user = o.user;
    job.news_password = o.password;
    job.from = o.from;
    job.to = o.to;
    job.cc = o.cc;
    job.subject = o.subject;
    job.text = o.text;
    if (!o.cgi) {
        job.data_file = o.file;
        job.recipient_file = o.recipient_file;
    }
    job.attachments = o.cgi ? o.uploads : o.attachments;
    job.file_items = o.cgi ? FileItems::refused : FileItems::attached;
    job.no_text = o.no_text;
    job.text_from_request = o.cgi && o.url_encoded_form;
    job.import_batch = o.import_batch;
    job.headers_from_text = o.headers_from_text;
    job.verify_sender = o.verify_sender;
    job.html = o.html;
    job.remove_data_file = o.remove;
    job.copies = o.copies;
    job.writing.raw = o.raw;
    job.writing.use_mime = o.mime_headers;
    job.writing.map_8bit = o.map_8bit;
    job.writing.binary = o.binary_attachments;
    job.writing.remove_attachments = o.remove;
    job.writing.news = o.news;
    job.writing.noarchive = o.no_archive;
    job.writing.buffer_size = o.buffer_size;
    job.limits = o.limits;
    take_tls(o, o.news ? "nntp" : "smtp", job.service, job.tls);
    if (!(o.cgi && o.news)) job.login = login_settings(o);
    return job;
}

ReaderJob reader_job(const RunOptions& o) {
    ReaderJob job;
    job.host = o.host;
    job.service = o.pop3_service;
    job.user = o.user;
    job.password = o.password;
    job.masquerade = o.masquerade;
    if (!o.cgi) job.save_file = o.file;
    job.compose_subject = o.subject;
    job.extract = o.extract;
    job.brief = o.brief;
    job.remove_messages = o.remove;
    job.raw = o.raw;
    job.prefer_html = o.html;
    job.reply = o.reply;
    job.every_minutes = o.every_minutes;
    job.first_message = o.first_message;
    job.last_message = o.last_message;
    // A web page may ask for message 0 (the compose page) or one deleted meanwhile; its pages
    // stay as they were.
    job.strict_mailbox = !o.cgi && !o.reply;
    job.relay.host = o.relay;
    job.relay.service = o.news ? o.nntp_service : o.smtp_service;
    job.relay.news = o.news;
    job.relay.headers_from_text = o.headers_from_text;
    job.relay.html = o.html;
    job.relay.raw = o.raw;
    job.relay.copies = o.copies;
    job.relay.to = o.relay_to;
    job.relay.attachments = o.attachments;
    take_tls(o, o.news ? "nntp" : "smtp", job.relay.service, job.relay.tls);
    job.relay.login = login_settings(o);
    job.limits = o.limits;
    take_tls(o, "pop3", job.service, job.tls);
    job.text_ceiling = o.text_ceiling;
    return job;
}
