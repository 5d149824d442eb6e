// SessionStore: the web sessions of one installation, in the private directory
// <data directory>/zenmar.sessions. A session is known by a random identifier that only the
// browser holds (in a cookie); it is stored under the SHA-256 of that identifier, encrypted and
// authenticated with the installation's key (the file "key" in the same directory, made on
// first use from the system's random generator). A session unused for the idle time is gone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/session_record.h"

inline constexpr char kSessionDirectoryName[] = "zenmar.sessions";

// Whether `id` has the shape of a session identifier (64 lower-case hexadecimal digits), so it
// can be looked up at all.
bool is_session_id(std::string_view id);

class SessionStore {
public:
    SessionStore(std::string data_directory, std::int64_t idle_seconds);
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // Makes (or checks) the private directory and reads (or makes) the key.
    // Results: false when either cannot be had safely; nothing else works then.
    bool open();

    // A new random identifier and anti-forgery token; none when the generator fails.
    static std::optional<std::string> new_id();

    // The session of `id` at `now`: none when the identifier is malformed, unknown, expired
    // (its file is then removed) or its file does not decrypt.
    std::optional<SessionRecord> load(std::string_view id, std::int64_t now);

    // Stores `record` for `id`. Results: false when it could not be written.
    bool save(std::string_view id, const SessionRecord& record);

    // Ends the session of `id` (nothing for an unknown one).
    void remove(std::string_view id);

    // Removes every session that has expired at `now` or cannot be read.
    void remove_expired(std::int64_t now);

private:
    std::string path_of(std::string_view id) const;
    std::optional<SessionRecord> read_file(const std::string& name, std::int64_t now);

    std::string directory_;
    std::int64_t idle_seconds_;
    std::string key_;
};
