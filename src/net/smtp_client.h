// SmtpClient: a MailClient over an SMTP session.
#pragma once

#include "net/mail_client.h"
#include "net/smtp_session.h"

class SmtpClient : public MailClient {
public:
    SmtpClient(std::int32_t use_mime, std::int32_t map_8bit);
};
