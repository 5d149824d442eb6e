// ReaderJob: one run of the reader face: the mailbox, what to do with each message of the
// range, and the relay that forwards them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/retrieved_message.h"
#include "net/login_settings.h"
#include "net/time_limits.h"
#include "net/tls_settings.h"

// Forwarding of each listed message (its header block and first body line) through a sending
// server of its own, to the -to: recipients or else to those its own header lines name.
struct RelayJob {
    std::string host;                // "" when nothing is forwarded
    std::string service;             // the SMTP service, or the NNTP one for news
    bool news = false;
    bool headers_from_text = false;  // take sender, recipients and subject from the message
    bool html = false;
    bool raw = false;
    std::int32_t copies = 1;
    std::string to;                  // replaces the message's recipients when not empty
    std::vector<std::string> attachments;  // go with the first message forwarded
    net::TlsSettings tls;            // the encryption of the relay connection
    net::LoginSettings login;        // the relay's login (SMTP AUTH or AUTHINFO)
};

struct ReaderJob {
    std::string host;
    std::string service;             // the POP3 service
    std::string user;
    std::string password;

    std::string masquerade;          // show only messages to this display name
    std::string save_file;           // add each message to this file instead of showing it
    std::string compose_subject;     // the subject of the compose page (message 0)
    bool extract = false;            // collect and save the parts of multipart messages
    // Where the named parts go: a directory of the extraction tree, "" for the user's own
    // (extraction_tree.h).
    std::string extraction_directory;
    bool brief = false;              // headers and first body line only
    bool remove_messages = false;    // delete the range after reading
    bool raw = false;                // keep messages as received
    bool prefer_html = false;        // of two alternatives keep the text/html one
    bool reply = false;              // the text becomes the reply's quote, not shown
    std::int32_t every_minutes = 0;  // repeat after this many minutes (0: once)
    std::int32_t first_message = 1;
    std::int32_t last_message = 2147483647;
    // The command line's reader: a single message asked for (-msg:N) must be in the mailbox
    // (one outside it ends the run), and a retrieval or deletion the server refused makes the
    // run fail (exit code 1 after QUIT), each said in a line after the row or deletion.
    bool strict_mailbox = false;
    RelayJob relay;
    net::TimeLimits limits;          // how long the POP3 server may take
    net::TlsSettings tls;            // the encryption of the POP3 connection
    std::size_t text_ceiling = kTextCeiling;  // bytes of a message text held
};
