// The extraction directories of the web face: one per mail server and mailbox user,
//   <data directory>/zenmar.tmp/KEY
// where KEY is the SHA-256 digest (64 lowercase hexadecimal digits) of the host in lowercase,
// a 0 byte and the user name. No name a request brings shapes the path, and a file extracted
// for one mailbox is never served to another user or for another server. Files stay for the
// site's lifetime (EXTRACTLIFETIME in zenmar.txt) and go at the next request that uses the
// directory after it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The KEY of the directory of `user` at `host`. Throws std::runtime_error when the digest cannot
// be made (the crypto library is unusable): no request goes on without its own directory.
std::string extraction_key(std::string_view host, std::string_view user);

// <data directory>/zenmar.tmp/KEY.
std::string web_extraction_directory(std::string_view host, std::string_view user);

// True when a file last changed at `modified` (seconds since 1970) is due for removal at
// `now`: it is `lifetime_minutes` or more old. A lifetime of 0 removes every file.
bool has_expired(std::int64_t modified, std::int64_t now, std::int64_t lifetime_minutes);

// Removes the files directly inside `directory` that have expired; subdirectories stay. Nothing
// happens unless `directory` and its root are real directories of the running user (not links)
// that neither group nor others may write into (is_private_tree_directory).
void remove_expired_files(const std::string& directory, std::int64_t lifetime_minutes);
