// NntpClient: a MailClient over an NNTP session; its messages carry "Newsgroups" header lines
// and, on request, "X-no-archive: yes".
#pragma once

#include "net/mail_client.h"
#include "net/nntp_session.h"

class NntpClient : public MailClient {
public:
    NntpClient(std::int32_t use_mime, std::int32_t map_8bit);
    // Keeps the user name and password for "AUTHINFO". Results: 1.
    int set_credentials(const char* user_name, const char* user_password);

private:
    net::NntpSession* nntp_;
};
