// Naming and typing of attachment files in a multipart body.
#pragma once

#include <string>

// The file name without its directory part: the text after the last backslash or slash of
// `path` (the whole path when it has neither).
std::string attachment_base_name(const char* path);

// The content type for a base name, by its extension (the text from the last '.'; none
// without a '.'), compared case-sensitively, rows tried in this order:
//   begins with ".htm" -> "text/html"   ".txt" -> "text/plain"   ".gif" -> "image/gif"
//   ".jpg" -> "image/jpeg"   ".png" -> "image/png"   ".zip" -> "application/x-zip-compressed"
//   anything else, or no extension -> "application/octet-stream"
const char* attachment_type(const char* base_name);
