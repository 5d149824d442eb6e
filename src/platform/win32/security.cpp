/*
 * Builds access rules that let in the running user alone, and tells who owns an open file or
 * directory and whom its access list lets in. The checks of owner, list and attributes take an
 * open handle, so a caller can open an entry once with open_entry and ask everything of that same
 * object, even if its path is renamed meanwhile. The user's SID is read again from the process
 * token for each check.
 */
#include "platform/win32/security.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

namespace platform::win32 {

namespace {

// The running user's SID, copied out of the process token.
struct UserSid {
    std::unique_ptr<unsigned char[]> buffer;
    // Points into `buffer`, so it is valid only while this object lives; null when the token could
    // not be read.
    PSID sid() const { return buffer ? reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid : nullptr; }
};

UserSid current_user_sid() {
    UserSid user;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
    // The call without a buffer is expected to fail and leave the needed size here, because the
    // length of a SID varies; the second call then fills a buffer of that size.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size > 0) {
        user.buffer = std::make_unique<unsigned char[]>(size);
        if (!::GetTokenInformation(token, TokenUser, user.buffer.get(), size, &size))
            user.buffer.reset();
    }
    ::CloseHandle(token);
    return user;
}

// The owner the system gives what the running user creates: the user, or the administrators
// group for an elevated administrator.
UserSid default_owner_sid() {
    // The buffer holds a TOKEN_OWNER here, not a TOKEN_USER, so owned_by_current_user casts it
    // itself instead of calling sid().
    UserSid owner;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return owner;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    if (size > 0) {
        owner.buffer = std::make_unique<unsigned char[]>(size);
        if (!::GetTokenInformation(token, TokenOwner, owner.buffer.get(), size, &size))
            owner.buffer.reset();
    }
    ::CloseHandle(token);
    return owner;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) {
    return ::IsWellKnownSid(sid, type) != FALSE;
}

}  // namespace

PrivateSecurity::PrivateSecurity() {
    const UserSid user = current_user_sid();
    wchar_t* sid_text = nullptr;
    // Leaving here keeps `descriptor_` null, which is how ready() and attributes() report the
    // failure.
    if (user.sid() == nullptr || !::ConvertSidToStringSidW(user.sid(), &sid_text)) return;
    // Protected (nothing inherited), full access for the user alone, passed on to what a
    // directory will hold.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid_text) + L")";
    ::LocalFree(sid_text);
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor_, nullptr)) {
        descriptor_ = nullptr;
        return;
    }
    // The structure only borrows the descriptor, which the destructor frees, so a pointer from
    // attributes() must not be used after this object is gone.
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
}

PrivateSecurity::~PrivateSecurity() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
}

bool owned_by_current_user(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const UserSid user = current_user_sid();
    const UserSid usual = default_owner_sid();
    // `owner` points into `descriptor`, so both comparisons must come before LocalFree. Either SID
    // is enough, and one that could not be read simply matches nothing.
    const bool ours = owner != nullptr &&
                      ((user.sid() != nullptr && ::EqualSid(owner, user.sid())) ||
                       (usual.buffer && ::EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(
                                                              usual.buffer.get())->Owner)));
    ::LocalFree(descriptor);
    return ours;
}

HANDLE open_entry(const std::wstring& path, DWORD access, bool follow_links) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // lets directories be opened too
    // The handle then stands for the link itself, so entry_attributes shows its reparse point bit
    // and is_plain_directory refuses it. Without the flag the attributes would be those of the
    // target.
    if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

DWORD entry_attributes(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info {};
    if (!::GetFileInformationByHandle(handle, &info)) return INVALID_FILE_ATTRIBUTES;
    return info.dwFileAttributes;
}

bool is_plain_directory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool open_to_others(HANDLE handle, DWORD rights) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A list that cannot be read counts as open to others.
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const UserSid user = current_user_sid();
    // A null list lets everyone in, while a list with zero entries grants nothing: the loop does
    // not run and the result stays false. Without the user's SID no entry could be told to be the
    // user's own, so that counts as open too.
    bool open = list == nullptr || user.sid() == nullptr;
    for (DWORD i = 0; !open && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(list, i, &entry)) {
            open = true;
            break;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        // An inherit-only entry applies to what the directory will hold, not to the directory
        // itself.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID sid = &allowed->SidStart;
        // One shared bit is enough. With `rights` set to FILE_READ_DATA, an entry for Everyone
        // that grants FILE_READ_DATA and SYNCHRONIZE makes the result true; one that grants
        // SYNCHRONIZE alone is passed over.
        if ((allowed->Mask & rights) == 0 || ::EqualSid(sid, user.sid()) ||
            is_well_known(sid, WinLocalSystemSid) || is_well_known(sid, WinBuiltinAdministratorsSid))
            continue;
        open = true;
    }
    ::LocalFree(descriptor);
    return open;
}

}  // namespace platform::win32
