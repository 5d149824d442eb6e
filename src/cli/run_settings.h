// RunSettings: the settings of one run, one field per option, filled by the option loop and,
// in the web face, by the request intake. Owned by the entry point for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_string.h"

struct RunSettings {
    SharedString to;                    // recipients, "," separated
    SharedString user;                  // mailbox user name
    SharedString file;                  // data file (message text or import file)
    SharedString msg;                   // message text
    SharedString host = "localhost";    // server host name or dotted address
    SharedString subject;
    SharedString pass;                  // mailbox password
    SharedString from;                  // sender address
    SharedString cc;                    // copies, "," separated
    SharedString masq;                  // -masq: (reader)
    SharedString smtp_port = "smtp";    // SMTP service name or port number
    SharedString nntp_port = "nntp";
    SharedString relay;                 // relay host of the reader
    SharedString tolist;                // file of recipients, one per line
    SharedString log;                   // log file name
    SharedString pop3_port = "pop3";
    SharedString last_to;               // copy of `to` after every -to:
    std::vector<std::string> attachments;  // -a:, -dir:, the web face's files (existing ones)

    std::int32_t br = 0;
    std::int32_t news = 0;
    std::int32_t rm = 0;
    std::int32_t scan_headers = 0;
    std::int32_t bufsiz = 512;
    std::int32_t last_msg = 2147483647;
    std::int32_t first_msg = 1;
    std::int32_t every = 0;
    std::int32_t raw = 0;
    std::int32_t nomsg = 0;
    std::int32_t import = 0;
    std::int32_t cnt = 1;
    std::int32_t extract = 0;
    std::int32_t use_mime = 1;
    std::int32_t map_8bit = 1;
    std::int32_t binary = 0;
    std::int32_t noarchive = 0;
    std::int32_t cgi = 0;
    std::int32_t verify = 0;
    std::int32_t html = 0;

    // Set by the web face only.
    SharedString title;
    SharedString header;
    SharedString trailer;
    SharedString background;            // " background=\"...\""
    SharedString text_color;            // " text=\"...\""
    SharedString bgcolor;               // " bgcolor=\"...\""
    SharedString query;                 // the joined query text
    SharedString content_type = "text/html";
    SharedString location;              // -redirect
    std::int32_t auth = 0;
    std::int32_t post = 0;
    std::int32_t upload = 0;
    std::int32_t reply = 0;
    std::int32_t get = 0;
};
