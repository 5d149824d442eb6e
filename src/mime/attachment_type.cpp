/*
 * Derives a file's base name and content type from its name alone; the file is never opened.
 */
#include "mime/attachment_type.h"

#include <cstring>

std::string attachment_base_name(const char* path) {
    if (path == nullptr) return std::string();
    const char* base = path;
    // A path that ends in a separator gives an empty name.
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

const char* attachment_type(const char* base_name) {
    const char* extension = base_name != nullptr ? std::strrchr(base_name, '.') : nullptr;
    if (extension == nullptr) return "application/octet-stream";
    // Compares four characters only, so ".html" matches as well as ".htm"; the table rows below
    // need the whole extension to be equal.
    if (std::strncmp(extension, ".htm", 4) == 0) return "text/html";
    static const struct {
        const char* extension;
        const char* type;
    } table[] = {
        {".txt", "text/plain"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".png", "image/png"},
        {".zip", "application/x-zip-compressed"},
    };
    for (const auto& row : table)
        if (std::strcmp(extension, row.extension) == 0) return row.type;
    return "application/octet-stream";
}
