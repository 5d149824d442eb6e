// Files written by the mailbox reader: the test for textual content types, and the reduction
// of an attachment's name (which comes from the message, so from anyone who can send mail) to a
// plain file name inside one directory.
#pragma once

#include <string>
#include <string_view>

// Name given to an attachment whose name reduces to nothing.
inline constexpr char kNeutralAttachmentName[] = "attachment";

// True when `type` begins with "text/" or equals "message/rfc822", letter case aside.
bool is_text_type(std::string_view type);

// True when `type` is "text/html", letter case aside.
bool is_html_type(std::string_view type);

// The name an attachment is stored under: the last component of `name` (after the last '/' or
// '\\'), without a leading drive ("c:"), control characters and leading dots, with every run of
// dots cut to one dot, so the result holds no separator, no drive and no "..", is no hidden file
// and always names an entry directly inside the target directory; then made storable as a plain
// file on this system (platform::storable_file_name). A name that comes out empty becomes
// kNeutralAttachmentName.
std::string safe_attachment_name(std::string_view name);
