#include "platform/directory_handle.h"
#include "platform/os_calls.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <utility>

#include "platform/win32/security.h"
#include "platform/win32/wide_text.h"

// Windows opens no file relative to an open directory through its documented calls. An open
// directory here is a handle held without delete sharing: while it is open, the system refuses
// to rename or remove that directory, so the full path the system reports for the handle keeps
// leading to it, and the entries are made and renamed through that path. The handle is kept as a
// C runtime descriptor (_open_osfhandle), as on POSIX systems. Entries are opened as themselves
// (a link is never followed) and their names reach the system in the "\\?\" form, so names such
// as "con" or "nul" are plain files there, never devices.
// A new file asked for as text is written in text mode: each "\n" becomes "\r\n".

namespace platform {

// True when `name` is one entry of a directory: not empty, no separator, no drive or stream
// colon, no 0 byte, not "." or "..".
bool os::is_entry_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The full path of the open directory `fd`, in the "\\?\" form, or "" when it cannot be had.
std::wstring path_of(int fd) {
    const HANDLE handle = handle_of(fd);
    wchar_t buffer[1024];
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer, 1024,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length > 0 && length < 1024) return std::wstring(buffer, length);
    if (length == 0) return {};
    std::wstring longer(length, L'\0');
    const DWORD again = ::GetFinalPathNameByHandleW(handle, longer.data(), length,
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (again == 0 || again >= length) return {};
    longer.resize(again);
    return longer;
}


// The path of the open directory `fd` with its closing '\\', "" when it cannot be had.
std::wstring directory_prefix(int fd) {
    std::wstring base = path_of(fd);
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    return base;
}

std::wstring entry_path(int fd, std::string_view name) {
    const std::wstring base = directory_prefix(fd);
    return base.empty() ? base : base + win32::widen(name);
}

// A name for a file being written, unique within this process and hidden from a plain listing.
std::string temporary_name() {
    static std::atomic<unsigned> counter{0};
    return ".zmpart-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

// Opens the directory `path` (`follow` a link or not) as a descriptor, -1 when it is none.
int open_directory(const std::wstring& path, bool follow) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!follow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    // No delete sharing: the directory cannot be renamed or removed while it is open.
    const HANDLE handle = ::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | READ_CONTROL | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (!win32::is_plain_directory(win32::entry_attributes(handle)) &&
        !(follow && (win32::entry_attributes(handle) & FILE_ATTRIBUTE_DIRECTORY))) {
        ::CloseHandle(handle);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

}  // namespace

DirectoryHandle DirectoryHandle::open(const std::string& path) {
    if (path.empty()) return {};
    return DirectoryHandle(open_directory(win32::widen(path), true));
}

DirectoryHandle DirectoryHandle::open_child(std::string_view name, bool create) const {
    if (fd_ < 0 || !os::is_entry_name(name)) return {};
    const std::wstring child = entry_path(fd_, name);
    if (child.empty()) return {};
    if (create) {
        win32::PrivateSecurity security;
        ::CreateDirectoryW(child.c_str(), security.attributes());  // an entry there is judged below
    }
    return DirectoryHandle(open_directory(child, false));
}

bool DirectoryHandle::is_private() const {
    if (fd_ < 0) return false;
    const HANDLE handle = handle_of(fd_);
    return win32::is_plain_directory(win32::entry_attributes(handle)) &&
           win32::owned_by_current_user(handle) &&
           !win32::open_to_others(handle, win32::kWriteRights);
}

NewFile DirectoryHandle::create_file(bool private_file) const {
    if (fd_ < 0) return {};
    const std::wstring directory = directory_prefix(fd_);
    if (directory.empty()) return {};
    win32::PrivateSecurity security;
    if (private_file && !security.ready()) return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name();
        const HANDLE file = ::CreateFileW(
            (directory + win32::widen(name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
            private_file ? security.attributes() : nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return {};
        }
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
        if (fd < 0) {
            ::CloseHandle(file);
            ::DeleteFileW((directory + win32::widen(name)).c_str());
            return {};
        }
        ::_setmode(fd, _O_BINARY);
        return NewFile(fd, std::move(name));
    }
    return {};
}

int DirectoryHandle::rename_entry(std::string_view from, std::string_view to) const {
    if (fd_ < 0 || !os::is_entry_name(from) || !os::is_entry_name(to)) return 0;
    const std::wstring old_path = entry_path(fd_, from);
    const std::wstring new_path = entry_path(fd_, to);
    if (old_path.empty() || new_path.empty()) return 0;
    return ::MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 1 : 0;
}

int DirectoryHandle::rename_entry_new(std::string_view from, std::string_view to) const {
    if (fd_ < 0 || !os::is_entry_name(from) || !os::is_entry_name(to)) return -1;
    const std::wstring old_path = entry_path(fd_, from);
    const std::wstring new_path = entry_path(fd_, to);
    if (old_path.empty() || new_path.empty()) return -1;
    // Without MOVEFILE_REPLACE_EXISTING the check and the rename are one step.
    if (::MoveFileExW(old_path.c_str(), new_path.c_str(), 0)) return 1;
    const DWORD error = ::GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? 0 : -1;
}

int DirectoryHandle::remove_entry(std::string_view name) const {
    if (fd_ < 0 || !os::is_entry_name(name)) return 0;
    const std::wstring path = entry_path(fd_, name);
    return !path.empty() && ::DeleteFileW(path.c_str()) ? 1 : 0;
}

}  // namespace platform
