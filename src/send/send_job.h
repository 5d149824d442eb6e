// SendJob: one run of the sender face: where to connect, the message (or the batch text that
// describes messages) and how to write it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mime/message.h"
#include "net/login_settings.h"
#include "net/time_limits.h"
#include "net/tls_settings.h"
#include "send/send_batch.h"

struct SendJob {
    std::string host;
    std::string service;                   // the SMTP service, or the NNTP one for news
    bool news = false;                     // post an article instead of sending mail
    std::string news_user;                 // AUTHINFO login, when the news server asks
    std::string news_password;

    std::string from;
    std::string to;                        // ","-separated (newsgroups for news)
    std::string cc;
    std::string subject;
    std::string text;                      // the message text, when given
    std::string data_file;                 // the file the text (or batch) comes from
    std::string recipient_file;            // more recipients, one a line
    std::vector<std::string> attachments;  // paths of existing files
    bool no_text = false;                  // the message has no text: standard input unread
    bool text_from_request = false;        // the text came with a web request: standard input unread
    bool import_batch = false;             // the text is an import file of items
    bool headers_from_text = false;        // the text is one message with its own header lines
    bool verify_sender = false;
    FileItems file_items = FileItems::attached;  // what a "File Item:" line of a batch does

    bool html = false;                     // the text is HTML
    bool remove_data_file = false;         // delete the data file once connected
    std::int32_t copies = 1;
    mime::WriteOptions writing;            // how each message is written
    net::TimeLimits limits;                // how long the server may take
    net::TlsSettings tls;                  // the encryption of the connection
    net::LoginSettings login;              // SMTP AUTH, or AUTHINFO in place of news_user
};
