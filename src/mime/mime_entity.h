// What the header block of a message or part says about its body: the media type, the boundary
// of a multipart, the charset of a text, the file name and the transfer encoding. A pure
// reading of the fields, with the defaults the MIME rules give for what is missing or unknown.
#pragma once

#include <string>
#include <string_view>

#include "mime/header_fields.h"

enum class TransferEncoding { kIdentity, kQuotedPrintable, kBase64 };

struct EntityHeader {
    std::string written_type;  // the type as the Content-Type field writes it; "" when none
    std::string media;         // "type/subtype" in lower case, defaulted when missing or invalid
    std::string boundary;      // of a multipart; "" when none
    std::string charset;       // of a text; "" when none
    std::string name;          // file name (UTF-8, untrusted): the disposition's, else the type's
    TransferEncoding encoding = TransferEncoding::kIdentity;

    // The type to report for the body: as written, else the default.
    const std::string& type() const { return written_type.empty() ? media : written_type; }
    bool is_multipart() const { return media.rfind("multipart/", 0) == 0; }
    // A message carried whole (to be read as a message of its own).
    bool is_message() const { return media == "message/rfc822" || media == "message/global"; }
    // Text a reader shows: text/* and the message/* reports, when not given a file name.
    bool is_shown_text() const;
};

// Reads `block`; `in_digest` makes message/rfc822 the default type (parts of a digest).
EntityHeader read_entity_header(const HeaderBlock& block, bool in_digest);
