/*
 * Hands a new NNTP session to the base class and keeps a typed, non-owning pointer to it for the
 * calls specific to NNTP.
 */
#include "net/nntp_client.h"

NntpClient::NntpClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : MailClient(std::make_unique<net::NntpSession>(), use_mime_value, map_8bit_value) {
    nntp_ = static_cast<net::NntpSession*>(session_.get());
    news = 1;
}

int NntpClient::set_credentials(const char* user_name, const char* user_password) {
    nntp_->set_credentials(user_name != nullptr ? user_name : "",
                           user_password != nullptr ? user_password : "");
    return 1;
}
