/*
 * Converts between UTF-8 and UTF-16 and turns Windows error numbers into words. widen and narrow
 * measure first and then convert into a string of that size, while widen_into fills the caller's
 * buffer directly. Both widening functions go through convert_either, so they choose the code page
 * by the same rule.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace platform::win32 {

namespace {

// Converts `length` bytes of `text` into `out` (`capacity` characters; null measures).
// Results: the characters written or needed, 0 when the bytes are not text of the code page.
int convert(UINT code_page, DWORD flags, const char* text, int length, wchar_t* out,
            int capacity) {
    return ::MultiByteToWideChar(code_page, flags, text, length, out, capacity);
}

int convert_either(const char* text, int length, wchar_t* out, int capacity) {
    // The flag makes invalid UTF-8 fail with 0 instead of becoming replacement characters, and
    // that 0 starts the second try. The single byte E9, for example, is not valid UTF-8, but in
    // code page 1252 it gives U+00E9.
    const int utf8 = convert(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, out, capacity);
    if (utf8 > 0 || (length == 0)) return utf8;
    return convert(CP_ACP, 0, text, length, out, capacity);
}

}  // namespace

std::wstring widen(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int needed = convert_either(text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    if (needed > 0) convert_either(text.data(), length, out.data(), needed);
    return out;
}

bool widen_into(const char* text, wchar_t* out, std::size_t capacity) {
    if (text == nullptr || capacity == 0 || capacity > static_cast<std::size_t>(INT_MAX))
        return false;
    // -1: the terminating 0 is converted too.
    return convert_either(text, -1, out, static_cast<int>(capacity)) > 0;
}

std::string narrow(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0,
                                             nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr,
                              nullptr);
    return out;
}

std::string error_text(unsigned long error) {
    wchar_t* words = nullptr;
    // The system allocates the text and stores its address in `words`, hence the cast and the
    // LocalFree below. Insert marks such as %1 stay as they are, since no arguments are passed for
    // them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
    std::string text = length > 0 ? narrow(std::wstring_view(words, length)) : std::string();
    if (words != nullptr) ::LocalFree(words);
    // "Access is denied." with its line end becomes "Access is denied", ready to stand inside a
    // longer message. If no text was found for 5, the result would be "error 5".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.'))
        text.pop_back();
    return text.empty() ? "error " + std::to_string(error) : text;
}

}  // namespace platform::win32
