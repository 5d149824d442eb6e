// SessionRecord: what the web face keeps of a login between requests, and its stored form.
// The record is stored encrypted (session_store.h); the text form here is what gets encrypted:
//   "zenmar-session 1\n", then each field as its length in decimal digits, ':', its bytes and
//   '\n', in the order user, password, host, token, last use.
// Parsing takes only that exact shape (it reads what a disk gave back: nothing is trusted).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct SessionRecord {
    std::string user;
    std::string password;       // the mailbox password, for the POP3 login of each request
    std::string host;           // the mail host the login was checked against
    std::string token;          // the anti-forgery token every form of the session carries
    std::int64_t last_used = 0; // seconds since 1970 of the last request

    ~SessionRecord();
    SessionRecord() = default;
    SessionRecord(const SessionRecord&) = default;
    SessionRecord& operator=(const SessionRecord&) = default;
};

std::string encode_session(const SessionRecord& record);

// None when `text` is not exactly an encoded record.
std::optional<SessionRecord> decode_session(std::string_view text);

// Whether a record last used at `last_used` has expired at `now` after `idle_seconds` without
// use. A last use in the future (a clock set back) counts as expired too.
bool session_expired(std::int64_t last_used, std::int64_t now, std::int64_t idle_seconds);
