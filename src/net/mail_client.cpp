/*
 * Wraps one owned mail session for sending, reducing its replies to integer results. The public
 * trace switch is copied to the session at connect and quit, so a change takes effect only then.
 * Attachment names are allocated here and freed by clear_attachments, which close and the
 * destructor share.
 */
#include "net/mail_client.h"

#include <cstring>

#include "platform/files.h"

MailClient::MailClient(std::int32_t use_mime_value, std::int32_t map_8bit_value)
    : MailClient(std::make_unique<net::MailSession>(), use_mime_value, map_8bit_value) {}

MailClient::MailClient(std::unique_ptr<net::MailSession> session, std::int32_t use_mime_value,
                       std::int32_t map_8bit_value)
    : use_mime(use_mime_value), map_8bit(map_8bit_value), session_(std::move(session)) {}

MailClient::~MailClient() { clear_attachments(); }

int MailClient::connect(const char* host, const char* service) {
    session_->set_trace(trace != 0);
    return session_->open(host != nullptr ? host : "", service != nullptr ? service : "").result();
}

void MailClient::add_attachment(const char* name) {
    if (name == nullptr) return;
    platform::FileStatus status;
    if (platform::file_status(name, status) != 1) return;
    const std::size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    // The extra byte is the terminating zero; clear_attachments releases the copy with the
    // matching delete[].
    std::memcpy(copy, name, length + 1);
    attachments.push_back(copy);
}

void MailClient::clear_attachments() {
    char* name = nullptr;
    while (attachments.pop_front(name)) delete[] name;
}

int MailClient::quit() {
    session_->set_trace(trace != 0);
    return session_->quit().result();
}

int MailClient::close() {
    // QUIT needs the connection still open, so it goes first; its result is not passed on.
    quit();
    clear_attachments();
    session_->close();
    return 1;
}
