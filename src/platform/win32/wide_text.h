// Text as the Windows calls take it, shared by the Windows implementations of the platform layer.
// The layer's paths and names are UTF-8 strings; the system's calls take UTF-16.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::win32 {

// The UTF-16 form of `text`: read as UTF-8, or in the system's ANSI code page when it is not
// valid UTF-8 (a name typed on a console of that code page).
std::wstring widen(std::string_view text);

// As widen, into `out` of `capacity` characters with a terminating 0, without allocating (for
// the handlers that run while the process stops). Results: false when it does not fit.
bool widen_into(const char* text, wchar_t* out, std::size_t capacity);

// The UTF-8 form of UTF-16 `text`.
std::string narrow(std::wstring_view text);

// The system's words for a Windows error number, without the line end.
std::string error_text(unsigned long error);

}  // namespace platform::win32
