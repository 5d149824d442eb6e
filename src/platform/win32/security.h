// Ownership and access of files and directories on Windows, shared by the Windows
// implementations of the platform layer. What POSIX says with an owner and mode bits, Windows
// says with an owner and an access control list: "private" (mode 0600 or 0700) is a protected
// list that lets the running user alone in, and "nobody else may write" is a list that grants
// writing to no one but that user, the system account and the administrators (who, like root,
// can take any file anyway).
#pragma once

#include <windows.h>

#include <string>

namespace platform::win32 {

// Security attributes that make a new file or directory private to the running user, kept for
// the lifetime of the object. An object that could not build them gives null (the new entry
// then gets the rights the directory passes on).
class PrivateSecurity {
public:
    PrivateSecurity();
    ~PrivateSecurity();
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }
    bool ready() const { return descriptor_ != nullptr; }

private:
    SECURITY_ATTRIBUTES attributes_ {};
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// True when the open file or directory `handle` is owned by the running user (or by the owner
// the system gives what the user creates: the administrators group for an elevated one).
bool owned_by_current_user(HANDLE handle);

// True when the access list of `handle` grants any of `rights` to someone other than the
// running user, the system account and the administrators (or when it has no list at all,
// which lets everyone in).
bool open_to_others(HANDLE handle, DWORD rights);

// Opens the entry `path` (a file or a directory) with `access` for a look at it; a link or other
// reparse point is opened itself, not followed, unless `follow_links`. INVALID_HANDLE_VALUE
// when it cannot be opened.
HANDLE open_entry(const std::wstring& path, DWORD access, bool follow_links);

// The attributes of an open entry, or INVALID_FILE_ATTRIBUTES.
DWORD entry_attributes(HANDLE handle);

// True for attributes of a directory that is not a link (a reparse point).
bool is_plain_directory(DWORD attributes);

// Rights that let someone change a file or a directory's entries, and rights to read a file.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | WRITE_DAC |
                               WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

}  // namespace platform::win32
