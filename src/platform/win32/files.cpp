#include "platform/files.h"

#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "platform/paths.h"
#include "platform/random.h"
#include "platform/temp_paths.h"
#include "platform/win32/security.h"
#include "platform/win32/wide_text.h"

// Paths are UTF-8 and reach the system as UTF-16 (wide_text.h); '\' and '/' both separate, and
// built paths use '\'. "Private to the running user" is an access list for that user alone
// (security.h). The directory search is the system's own: its masks match names regardless of
// letter case, and a mask may also match a file's short 8.3 name.

namespace platform {

namespace {

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t kEpochSteps = 116444736000000000LL;

std::int64_t unix_seconds(const FILETIME& time) {
    const std::int64_t steps =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
    return (steps - kEpochSteps) / 10000000LL;
}

// Six characters of a unique name, from the system's random bytes.
std::string unique_suffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6] = {};
    random_bytes(bytes, sizeof bytes);
    std::string suffix;
    for (unsigned char b : bytes) suffix += kLetters[b % (sizeof kLetters - 1)];
    return suffix;
}

std::string temp_base(const char* directory, const char* prefix) {
    std::string name = (directory != nullptr && *directory != '\0') ? directory : temp_directory();
    if (!is_path_separator(name.back())) name += '\\';
    name += (prefix != nullptr) ? prefix : "zm";
    return name;
}

}  // namespace

int file_status(const char* path, FileStatus& status) {
    if (path == nullptr || *path == '\0') return 0;
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(win32::widen(path).c_str(), GetFileExInfoStandard, &data))
        return 0;
    status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                            data.nFileSizeLow);
    status.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.is_regular = !status.is_directory && (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status.modified = unix_seconds(data.ftLastWriteTime);
    return 1;
}

int remove_file(const char* path) {
    if (path == nullptr || !::DeleteFileW(win32::widen(path).c_str())) return 0;
    untrack_temp_path(path);
    return 1;
}

int remove_directory(const char* path) {
    if (path == nullptr || !::RemoveDirectoryW(win32::widen(path).c_str())) return 0;
    untrack_temp_path(path);
    return 1;
}

int is_own_directory(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    const HANDLE handle = win32::open_entry(win32::widen(path), READ_CONTROL, false);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    const bool own = win32::is_plain_directory(win32::entry_attributes(handle)) &&
                     win32::owned_by_current_user(handle);
    ::CloseHandle(handle);
    return own ? 1 : 0;
}

int make_private_directory(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    win32::PrivateSecurity security;
    ::CreateDirectoryW(win32::widen(path).c_str(), security.attributes());
    // An entry that was there before counts only when it is a real directory of this user.
    return is_own_directory(path);
}

int make_temp_file(const char* directory, const char* prefix, std::string& path) {
    const std::string base = temp_base(directory, prefix);
    win32::PrivateSecurity security;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + unique_suffix();
        // CREATE_NEW: never an entry that is there already, whatever it is.
        const HANDLE file = ::CreateFileW(win32::widen(name).c_str(), GENERIC_WRITE, 0,
                                          security.attributes(), CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return 0;
        }
        ::CloseHandle(file);
        track_temp_path(name.c_str());
        path = std::move(name);
        return 1;
    }
    return 0;
}

int make_temp_directory(const char* directory, const char* prefix, std::string& path) {
    const std::string base = temp_base(directory, prefix);
    win32::PrivateSecurity security;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + unique_suffix();
        if (!::CreateDirectoryW(win32::widen(name).c_str(), security.attributes())) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return 0;
        }
        track_temp_path(name.c_str());
        path = std::move(name);
        return 1;
    }
    return 0;
}

const char* temp_directory() {
    // TMPDIR counts only as an absolute path; else the user's own temporary directory, as the
    // system names it (TMP, TEMP or the profile's), without its closing '\'.
    const char* chosen = get_environment("TMPDIR");
    if (chosen != nullptr && is_absolute_path(chosen)) return chosen;
    static const std::string system_directory = [] {
        wchar_t buffer[MAX_PATH + 2] = {};
        const DWORD length = ::GetTempPathW(MAX_PATH + 2, buffer);
        std::string text = length > 0 && length <= MAX_PATH + 1
                               ? win32::narrow(std::wstring_view(buffer, length))
                               : std::string("c:\\temp");
        while (text.size() > 3 && is_path_separator(text.back())) text.pop_back();
        return text;
    }();
    return system_directory.c_str();
}

// The C runtime's narrow environment is in the ANSI code page; values come from the wide one as
// UTF-8 instead, each kept until the same name is asked for again.
const char* get_environment(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    const wchar_t* value = ::_wgetenv(win32::widen(name).c_str());
    if (value == nullptr) return nullptr;
    static std::map<std::string, std::string> values;
    std::string& kept = values[name];
    kept = win32::narrow(value);
    return kept.c_str();
}

std::string current_user_name() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (::GetUserNameW(name, &size) && size > 1)
        return win32::narrow(std::wstring_view(name, size - 1));
    const char* user = get_environment("USERNAME");
    return user != nullptr ? user : "";
}

namespace {

// An open search: the system's handle and the entry it found but has not handed out yet.
struct Search {
    HANDLE handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found {};
    bool pending = false;
};

}  // namespace

DirectorySearch::DirectorySearch(const char* pattern) {
    std::string text = pattern != nullptr ? pattern : "";
    const std::size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos) {
        directory_ = ".";
        mask_ = text;
    } else {
        directory_ = cut == 0 ? "\\" : text.substr(0, cut);
        mask_ = text.substr(cut + 1);
    }
    for (char& c : directory_)
        if (c == '/') c = '\\';
    if (mask_.empty()) return;  // a bare directory name matches nothing
    std::string full = directory_;
    if (!is_path_separator(full.back())) full += '\\';
    full += mask_;
    auto search = std::make_unique<Search>();
    search->handle = ::FindFirstFileExW(win32::widen(full).c_str(), FindExInfoBasic,
                                        &search->found, FindExSearchNameMatch, nullptr, 0);
    if (search->handle == INVALID_HANDLE_VALUE) return;
    search->pending = true;
    handle_ = search.release();
}

DirectorySearch::~DirectorySearch() {
    auto* search = static_cast<Search*>(handle_);
    if (search == nullptr) return;
    ::FindClose(search->handle);
    delete search;
}

int DirectorySearch::next(DirectoryEntry& entry) {
    auto* search = static_cast<Search*>(handle_);
    if (search == nullptr) return 0;
    if (!search->pending && !::FindNextFileW(search->handle, &search->found)) return 0;
    search->pending = false;
    entry.name = win32::narrow(search->found.cFileName);
    entry.is_directory = (search->found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return 1;
}

}  // namespace platform
