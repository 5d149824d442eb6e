#include "platform/files.h"

#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/temp_paths.h"

namespace platform {

int file_status(const char* path, FileStatus& status) {
    if (path == nullptr || *path == '\0') return 0;
    struct stat st {};
    if (::stat(path, &st) != 0) return 0;
    status.size = static_cast<std::int64_t>(st.st_size);
    status.is_directory = S_ISDIR(st.st_mode);
    status.is_regular = S_ISREG(st.st_mode);
    status.modified = static_cast<std::int64_t>(st.st_mtime);
    return 1;
}

int remove_file(const char* path) {
    if (path == nullptr || ::unlink(path) != 0) return 0;
    untrack_temp_path(path);
    return 1;
}

int remove_directory(const char* path) {
    if (path == nullptr || ::rmdir(path) != 0) return 0;
    untrack_temp_path(path);
    return 1;
}

int is_own_directory(const char* path) {
    struct stat st {};
    if (path == nullptr || ::lstat(path, &st) != 0) return 0;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() ? 1 : 0;
}

int make_private_directory(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    ::mkdir(path, 0700);
    // An entry that was there before counts only when it is a real directory of this user:
    // a link or another user's directory planted in a shared place is never written into.
    return is_own_directory(path);
}

static std::string temp_template(const char* directory, const char* prefix) {
    std::string name = (directory != nullptr && *directory != '\0') ? directory : temp_directory();
    if (name.back() != '/') name += '/';
    name += (prefix != nullptr) ? prefix : "zm";
    name += "XXXXXX";
    return name;
}

int make_temp_file(const char* directory, const char* prefix, std::string& path) {
    std::string name = temp_template(directory, prefix);
    int fd = ::mkstemp(name.data());  // creates the file with mode 0600
    if (fd < 0) return 0;
    ::close(fd);
    track_temp_path(name.c_str());
    path = name;
    return 1;
}

int make_temp_directory(const char* directory, const char* prefix, std::string& path) {
    std::string name = temp_template(directory, prefix);
    if (::mkdtemp(name.data()) == nullptr) return 0;  // mode 0700
    track_temp_path(name.c_str());
    path = name;
    return 1;
}

const char* temp_directory() {
    // TMPDIR counts only as an absolute path: a relative one would depend on where the run
    // happens to be.
    const char* chosen = ::getenv("TMPDIR");
    return chosen != nullptr && chosen[0] == '/' ? chosen : "/tmp";
}

const char* get_environment(const char* name) {
    return name != nullptr ? ::getenv(name) : nullptr;
}

std::string current_user_name() {
    if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name != nullptr)
        return pw->pw_name;
    const char* user = ::getenv("USER");
    return user != nullptr ? user : "";
}

// Matches a name against a mask where '*' stands for any run of characters and '?' for one
// character; every other character, '[' and '\\' included, stands for itself.
static bool mask_matches(const char* mask, const char* name) {
    const char* star = nullptr;   // the last '*' seen in the mask
    const char* resume = nullptr; // where the name goes on when that '*' takes one more character
    while (*name != '\0') {
        if (*mask == '*') {
            star = mask++;
            resume = name;
        } else if (*mask != '\0' && (*mask == '?' || *mask == *name)) {
            ++mask;
            ++name;
        } else if (star != nullptr) {
            mask = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*mask == '*') ++mask;
    return *mask == '\0';
}

DirectorySearch::DirectorySearch(const char* pattern) {
    std::string text = pattern != nullptr ? pattern : "";
    std::size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos) {
        directory_ = ".";
        mask_ = text;
    } else {
        directory_ = cut == 0 ? "/" : text.substr(0, cut);
        mask_ = text.substr(cut + 1);
    }
    for (char& c : directory_)
        if (c == '\\') c = '/';      // a backslash in a built path stands for '/'
    if (mask_ == "*.*") mask_ = "*";  // the classic "every file" mask also matches names without a dot
    if (mask_.empty()) return;       // a bare directory name matches nothing
    handle_ = ::opendir(directory_.c_str());
}

DirectorySearch::~DirectorySearch() {
    if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
}

int DirectorySearch::next(DirectoryEntry& entry) {
    if (handle_ == nullptr) return 0;
    DIR* dir = static_cast<DIR*>(handle_);
    while (const struct dirent* d = ::readdir(dir)) {
        if (!mask_matches(mask_.c_str(), d->d_name)) continue;
        entry.name = d->d_name;
        std::string full = directory_ + "/" + d->d_name;
        struct stat st {};
        entry.is_directory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        return 1;
    }
    return 0;
}

}  // namespace platform
