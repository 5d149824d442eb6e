/*
 * Maps a mail server and user to a directory name and clears old files out of such a directory.
 * web_extraction_directory joins the extraction root with the digest from extraction_key, while
 * remove_expired_files applies has_expired to each file it lists.
 */
#include "web/web_extraction.h"

#include <stdexcept>
#include <vector>

#include "core/ascii_case.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "reader/extraction_tree.h"
#include "web/session_crypto.h"

std::string extraction_key(std::string_view host, std::string_view user) {
    std::string named;
    for (char c : host) named += ascii_lower(c);
    // The 0 byte keeps the two parts apart: without it, host "ab" with user "c" and host "a" with
    // user "bc" would share one key.
    named += '\0';
    named += user;
    std::string key = sha256_hex(named);
    if (key.empty()) throw std::runtime_error("SHA-256 digest failed");
    return key;
}

std::string web_extraction_directory(std::string_view host, std::string_view user) {
    return platform::join_path(extraction_root(), extraction_key(host, user));
}

bool has_expired(std::int64_t modified, std::int64_t now, std::int64_t lifetime_minutes) {
    // With a lifetime of 30 minutes, a file goes once it is 1800 seconds old, and one of 1799
    // seconds stays.
    return now - modified >= lifetime_minutes * 60;
}

void remove_expired_files(const std::string& directory, std::int64_t lifetime_minutes) {
    // Files are removed by path: only in a tree that nobody else can change meanwhile.
    if (!is_private_tree_directory(directory)) return;
    const std::int64_t now = platform::now_seconds();
    std::vector<std::string> expired;
    platform::DirectorySearch search(platform::join_path(directory, "*").c_str());
    platform::DirectoryEntry entry;
    while (search.next(entry) == 1) {
        if (entry.is_directory) continue;
        const std::string path = platform::join_path(directory, entry.name);
        platform::FileStatus status;
        if (platform::file_status(path.c_str(), status) == 1 &&
            has_expired(status.modified, now, lifetime_minutes))
            expired.push_back(path);
    }
    // Deleting waits until the listing is complete, so the search does not run over a directory
    // that is changing.
    for (const std::string& path : expired) platform::remove_file(path.c_str());
}
