// RunOptions: what the command line or a web request asked of one run, before the entry point
// picks a face. The option loop and the web intake fill it; the faces take from it the job of
// the module that does the work (send/send_job.h, reader/reader_job.h) and the web pages their
// look and request state. Several options mean one thing to the sender and another to the
// reader (-file:, -rm, -html, -user:); the field says what was asked, the jobs what it means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/retrieved_message.h"
#include "net/time_limits.h"
#include "net/tls_settings.h"

// The look of the web pages, from the configuration file zenmar.txt.
struct PageLook {
    std::string title;                      // "" for the default title
    std::string heading;                    // HTML of the heading, "" for the default
    std::string trailer;                    // HTML written at the foot of the mailbox pages
    std::optional<std::string> background;  // the body's background image
    std::optional<std::string> text_color;
    std::optional<std::string> background_color;
};

// Minutes a web session lives without a request, unless zenmar.txt says otherwise.
inline constexpr std::int64_t kDefaultSessionIdleMinutes = 10;

// The largest upload a web request may bring, in bytes, unless zenmar.txt says otherwise.
inline constexpr std::uint64_t kDefaultUploadLimit = 25u * 1024u * 1024u;

// How long an attachment extracted for a web request stays, unless zenmar.txt says otherwise.
inline constexpr std::int64_t kDefaultExtractLifetime = 30;  // minutes

// How the web face's connections are encrypted: the site administrator's choice in zenmar.txt
// alone, one way in per protocol and one way of checking certificates for all.
struct SiteTls {
    net::TlsMode smtp = net::TlsMode::off;  // SMTPTLS
    net::TlsMode pop3 = net::TlsMode::off;  // POP3TLS
    net::TlsMode nntp = net::TlsMode::off;  // NNTPTLS
    std::string ca_file;                    // CAFILE: "" for the system's trust store
    bool verify = true;                     // INSECURE YES turns the checks off

    // The settings of a connection of `protocol` ("smtp", "pop3", "nntp").
    net::TlsSettings of(std::string_view protocol) const;
};

// What zenmar.txt says of the whole site, read for every web request (the look only at -title).
struct SiteSettings {
    std::vector<std::string> hosts;  // the hosts a request may name, in the file's order
    std::int64_t extract_lifetime = kDefaultExtractLifetime;  // minutes
    std::int64_t session_idle_minutes = kDefaultSessionIdleMinutes;
    std::int32_t request_seconds = net::kWebRequestLimitSeconds;  // TIMELIMIT: a whole request
    SiteTls tls;
    // SMTPLOGIN YES: a web send logs in to the mail server (SMTP AUTH) with the user name and
    // password of the request's mailbox login, inside TLS only.
    bool smtp_login = false;
};

struct RunOptions {
    // Where the sessions connect.
    std::string host = "localhost";
    std::string smtp_service = "smtp";
    std::string nntp_service = "nntp";
    std::string pop3_service = "pop3";

    // The message of the sender face.
    std::string from;
    std::string to;                        // ","-separated
    std::string cc;                        // ","-separated
    std::string subject;
    std::string text;                      // -msg: text, or the form's text
    std::string file;                      // -file: data file (sender) or output file (reader)
    std::string recipient_file;            // -tolist:
    std::vector<std::string> attachments;  // -a:, -dir:, the uploaded file
    bool no_text = false;                  // -nomsg (also -msg: with an empty text)
    bool import_batch = false;             // -import
    bool headers_from_text = false;        // -t (and -relay)
    bool verify_sender = false;
    bool html = false;                     // HTML text (sender), HTML output (reader)
    bool raw = false;                      // send the text as it is / keep messages as received
    bool mime_headers = true;              // -use_mime:
    bool map_8bit = true;                  // -map_8bit:
    bool binary_attachments = false;       // -binary
    bool remove = false;                   // -rm: files after sending, messages after reading
    bool news = false;                     // -news: post to the news server
    bool no_archive = false;               // -noarchive
    std::int32_t copies = 1;               // -cnt:
    std::optional<std::string> invalid_copies;  // the last -cnt: value when it is no positive number
    std::int32_t buffer_size = 512;        // -bufsiz:

    // The reader face.
    std::string user;
    std::string password;                  // -pass:, or from -passfile: or ZENMAR_PASSWORD
    std::string password_file;             // -passfile: (the command line's alone)
    std::string masquerade;                // -masq:
    std::string relay;                     // -relay: host
    std::string relay_to;                  // the -to: list as the command line gave it
    bool extract = false;
    bool brief = false;                    // -br
    std::int32_t every_minutes = 0;        // -every:
    std::int32_t first_message = 1;        // -msg: number (while a user name is set)
    std::int32_t last_message = 2147483647;

    // The program.
    std::string log_file;                  // -log:
    net::TimeLimits limits;                // how long the servers may take (-timeout:)
    // -tls, -starttls, -cafile:, -insecure: the command line's alone; a web request never
    // sets them (its jobs take the site's, SiteSettings::tls).
    net::TlsSettings tls;
    // -login:, -xoauth2, -plainauth: the sender's and the relay's login (SMTP AUTH, or the news
    // server's AUTHINFO); its password is `password`. The command line's alone.
    std::string login;
    bool xoauth2 = false;
    bool plain_auth = false;
    std::size_t text_ceiling = kTextCeiling;  // bytes of a message text held (-maxtext:)

    // The web face.
    bool cgi = false;                      // the run answers a web request
    bool web_login = false;                // -auth: the web server's Basic login
    bool url_encoded_form = false;         // -post
    bool multipart_form = false;           // -upload
    bool reply = false;                    // -reply: reply page, or the page after a send
    bool get = false;                      // -get: deliver an extracted file
    std::string query;                     // the joined query text
    std::string content_type = "text/html";
    std::string content_disposition;       // -get: the value of the Content-Disposition line
    std::string location;                  // -redirect, when it names a page of this program
    std::string page_notes;                // page text written right after the header block
    std::vector<std::string> uploads;      // the files saved from this request's body
    std::uint64_t upload_limit = kDefaultUploadLimit;  // UPLOADLIMIT in zenmar.txt
    bool logout = false;                   // -logout: end the session
    std::string form_token;                // zenmar_token: the token the request's form carried
    std::string session_token;             // the session's token, carried by every form
    std::string set_cookie;                // the value of the response's Set-Cookie line, if any
    PageLook look;
    SiteSettings site;
};
