// Ownership and access of files and directories on Windows, shared by the Windows
// implementations of the platform layer. What POSIX says with an owner and mode bits, Windows
// says with an owner and an access control list: "private" (mode 0600 or 0700) is a protected
// list that lets the running user alone in, and "nobody else may write" is a list that grants
// writing to no one but that user, the system account and the administrators (who, like root,
// can take any file anyway).
#pragma once

#include <windows.h>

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

// True when the open file or directory `handle` is owned by the running user.
bool owned_by_current_user(HANDLE handle);

// True when the access list of `handle` grants any of `rights` to someone other than the
// running user, the system account and the administrators (or when it has no list at all,
// which lets everyone in).
bool open_to_others(HANDLE handle, DWORD rights);

// Rights that let someone change a file or a directory's entries, and rights to read a file.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_DELETE_CHILD | FILE_WRITE_ATTRIBUTES | WRITE_DAC |
                               WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD kReadRights = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;

}  // namespace platform::win32
