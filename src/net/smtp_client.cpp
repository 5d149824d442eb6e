/*
 * Builds a MailClient around a new SmtpSession, passing both settings through.
 */
#include "net/smtp_client.h"

SmtpClient::SmtpClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : MailClient(std::make_unique<net::SmtpSession>(), use_mime_value, map_8bit_value) {}
