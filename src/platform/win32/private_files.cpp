/*
 * Creates, replaces and reads files meant for the running user alone, and reads secret files the
 * user names. Both writers get their file from create_new_private, fill it through write_all, and
 * delete it again when a later step fails. Both readers open the file first and then judge the
 * open handle rather than the path, so the file that was checked is the file that is read.
 */
#include "platform/private_files.h"

#include <windows.h>


#include "platform/random.h"
#include "platform/win32/security.h"
#include "platform/win32/wide_text.h"

// Mode 0600 is an access list for the running user alone (security.h); "not a link" is an entry
// that is no reparse point, opened as itself.

namespace platform {

namespace {

// WriteFile takes a 32-bit count, so large input goes in pieces of 1 GiB: 2.5 GiB needs at least
// three calls. A call that succeeds but writes 0 bytes counts as a failure, since the loop would
// otherwise never end.
bool write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes.data(), piece, &wrote, nullptr) || wrote == 0) return false;
        bytes.remove_prefix(wrote);
    }
    return true;
}

// Reads up to `capacity` bytes into `buffer`. Results: the count, or -1 when a read failed.
long long read_up_to(HANDLE file, char* buffer, std::size_t capacity) {
    std::size_t got = 0;
    while (got < capacity) {
        const std::size_t left = capacity - got;
        const DWORD piece = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD read = 0;
        if (!::ReadFile(file, buffer + got, piece, &read, nullptr)) return -1;
        // A successful read of 0 bytes is the end of the file, so the count may be less than
        // `capacity`.
        if (read == 0) break;
        got += read;
    }
    return static_cast<long long>(got);
}

// CREATE_NEW fails when the name is taken, so an existing entry is never opened or overwritten.
// Share mode 0 keeps the file from being opened again until this handle is closed.
HANDLE create_new_private(const std::wstring& path, win32::PrivateSecurity& security) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

int create_private_file(const std::string& path, std::string_view bytes) {
    win32::PrivateSecurity security;
    // Without the access list the file would get default rights, so nothing is created.
    if (!security.ready()) return 0;
    const std::wstring name = win32::widen(path);
    const HANDLE file = create_new_private(name, security);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // The flush is part of success: 1 is returned only after the system has been told to put the
    // bytes on disk. The handle must be closed before the delete below, as it shares no delete
    // access.
    const bool whole = write_all(file, bytes) && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    if (whole) return 1;
    ::DeleteFileW(name.c_str());
    return 0;
}

int replace_private_file(const std::string& directory, const std::string& name,
                         std::string_view bytes) {
    win32::PrivateSecurity security;
    if (!security.ready()) return 0;
    unsigned char tag[8] = {};
    random_bytes(tag, sizeof tag);
    std::string temp = directory + "\\.zmtmp";
    // The low four bits of each byte pick one hex digit: 0xA7 & 15 is 7, giving '7'. Eight bytes
    // make eight digits.
    for (unsigned char b : tag) temp += "0123456789abcdef"[b & 15];
    const std::wstring temp_name = win32::widen(temp);
    const HANDLE file = create_new_private(temp_name, security);
    if (file == INVALID_HANDLE_VALUE) return 0;
    const bool whole = write_all(file, bytes);
    ::CloseHandle(file);
    // The temporary file lies in the target's own directory, so this is a rename within it, and
    // the old file keeps its content until the new one is complete.
    if (whole && ::MoveFileExW(temp_name.c_str(), win32::widen(directory + "\\" + name).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 1;
    ::DeleteFileW(temp_name.c_str());
    return 0;
}

int read_private_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    const HANDLE file = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular =
        ::GetFileInformationByHandle(file, &info) && ::GetFileType(file) == FILE_TYPE_DISK &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The size is held against `limit` before `out` grows to it. Sharing only reads keeps new
    // writers out meanwhile.
    const bool ours = regular && size <= limit && win32::owned_by_current_user(file) &&
                      !win32::open_to_others(file, win32::kReadRights | win32::kWriteRights);
    if (ours) {
        out.resize(static_cast<std::size_t>(size));
        if (read_up_to(file, out.data(), out.size()) != static_cast<long long>(out.size()))
            out.clear();
    }
    ::CloseHandle(file);
    // A failed or short read has emptied `out`, so its size no longer matches. An empty file
    // matches at 0 and counts as read.
    if (ours && out.size() == static_cast<std::size_t>(size)) return 1;
    out.clear();
    return 0;
}

SecretFileStatus read_secret_file(const char* path, char* buffer, std::size_t capacity,
                                  std::size_t& length) {
    length = 0;
    if (path == nullptr) return SecretFileStatus::unreadable;
    // A link is followed; directories open too, to be told apart from files.
    const HANDLE file = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SecretFileStatus::unreadable;
    SecretFileStatus status = SecretFileStatus::read;
    BY_HANDLE_FILE_INFORMATION info {};
    if (::GetFileType(file) != FILE_TYPE_DISK)
        status = SecretFileStatus::not_regular;
    else if (!::GetFileInformationByHandle(file, &info))
        status = SecretFileStatus::unreadable;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        status = SecretFileStatus::not_regular;
    else if (win32::open_to_others(file, win32::kReadRights))
        status = SecretFileStatus::open_to_others;
    if (status == SecretFileStatus::read) {
        // At most `capacity` bytes are taken; a longer file still counts as read, with `length`
        // equal to `capacity`.
        const long long got = read_up_to(file, buffer, capacity);
        if (got < 0)
            status = SecretFileStatus::unreadable;
        else
            length = static_cast<std::size_t>(got);
    }
    ::CloseHandle(file);
    if (status != SecretFileStatus::read) length = 0;
    return status;
}

}  // namespace platform
