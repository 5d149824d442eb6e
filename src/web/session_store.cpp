/*
 * Keeps each session as one sealed file in a private directory. A successful open comes first,
 * because it loads the key; while the key is empty, load and save refuse and the sweep does
 * nothing. Saving encodes, seals and replaces the file, and loading undoes those steps. The file's
 * name is also the authenticated context, so a file copied over another session's name does not
 * open.
 */
#include "web/session_store.h"

#include <openssl/crypto.h>

#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "web/session_crypto.h"

namespace {

constexpr char kKeyFileName[] = "key";
constexpr std::size_t kIdBytes = 32;
constexpr std::size_t kMaxSessionFile = 64 * 1024;

bool is_hex_name(std::string_view name) {
    if (name.size() != 2 * kIdBytes) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

bool is_session_id(std::string_view id) { return is_hex_name(id); }

SessionStore::SessionStore(std::string data_directory, std::int64_t idle_seconds)
    : directory_(platform::join_path(data_directory, kSessionDirectoryName)),
      idle_seconds_(idle_seconds) {}

SessionStore::~SessionStore() { OPENSSL_cleanse(key_.data(), key_.size()); }

bool SessionStore::open() {
    if (platform::make_private_directory(directory_.c_str()) != 1) return false;
    const std::string key_path = platform::join_path(directory_, kKeyFileName);
    if (platform::read_private_file(key_path, kSessionKeyBytes, key_) == 1 &&
        key_.size() == kSessionKeyBytes)
        return true;
    std::optional<std::string> fresh = random_bytes(kSessionKeyBytes);
    if (!fresh) return false;
    // Two first requests at once: one of them makes the key, both then read the same one.
    platform::create_private_file(key_path, *fresh);
    OPENSSL_cleanse(fresh->data(), fresh->size());
    // Reading the file back decides, not the result of the creation: the key in use is the one on
    // disk, even when another process made it.
    return platform::read_private_file(key_path, kSessionKeyBytes, key_) == 1 &&
           key_.size() == kSessionKeyBytes;
}

std::optional<std::string> SessionStore::new_id() {
    // 32 bytes become the 64 digits that is_session_id asks for.
    std::optional<std::string> bytes = random_bytes(kIdBytes);
    if (!bytes) return std::nullopt;
    return hex_text(*bytes);
}

std::string SessionStore::path_of(std::string_view id) const {
    return platform::join_path(directory_, sha256_hex(id));
}

// Takes the stored name and not the identifier, because the sweep knows names only.
std::optional<SessionRecord> SessionStore::read_file(const std::string& name, std::int64_t now) {
    const std::string path = platform::join_path(directory_, name);
    std::string sealed;
    std::optional<SessionRecord> record;
    if (platform::read_private_file(path, kMaxSessionFile, sealed) == 1)
        if (std::optional<std::string> plain = open_sealed_text(key_, sealed, name)) {
            record = decode_session(*plain);
            OPENSSL_cleanse(plain->data(), plain->size());
        }
    // An unreadable, undecryptable, malformed or expired file ends the same way: it is removed,
    // and the caller sees no session.
    if (!record || session_expired(record->last_used, now, idle_seconds_)) {
        platform::remove_file(path.c_str());
        return std::nullopt;
    }
    return record;
}

// Loading leaves last_used as stored; a session lives on only when the caller saves it with a
// newer time.
std::optional<SessionRecord> SessionStore::load(std::string_view id, std::int64_t now) {
    if (key_.empty() || !is_session_id(id)) return std::nullopt;
    return read_file(sha256_hex(id), now);
}

bool SessionStore::save(std::string_view id, const SessionRecord& record) {
    if (key_.empty() || !is_session_id(id)) return false;
    const std::string name = sha256_hex(id);
    std::string plain = encode_session(record);
    std::optional<std::string> sealed = seal_text(key_, plain, name);
    // The encoded text holds the password, so it is wiped before the result is looked at, on
    // failure too.
    OPENSSL_cleanse(plain.data(), plain.size());
    return sealed && platform::replace_private_file(directory_, name, *sealed) == 1;
}

void SessionStore::remove(std::string_view id) {
    if (!is_session_id(id)) return;
    platform::remove_file(path_of(id).c_str());
}

void SessionStore::remove_expired(std::int64_t now) {
    if (key_.empty()) return;
    std::vector<std::string> names;
    platform::DirectorySearch search(platform::join_path(directory_, "*").c_str());
    // The names are gathered first, so that nothing is deleted during the enumeration. The
    // 64-digit shape keeps the key file out; as a session it would fail to open and be removed.
    for (platform::DirectoryEntry entry; search.next(entry) == 1;)
        if (!entry.is_directory && is_hex_name(entry.name)) names.push_back(entry.name);
    // The records are dropped; what counts is that read_file removes the dead ones.
    for (const std::string& name : names) read_file(name, now);
}
