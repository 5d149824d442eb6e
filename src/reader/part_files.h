// Files written by the mailbox reader: a collected message part as a file of its own, the test
// for textual content types, and the reduction of an attachment's name (which comes from the
// message, so from anyone who can send mail) to a plain file name inside one directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Name given to an attachment whose name reduces to nothing.
inline constexpr char kNeutralAttachmentName[] = "attachment";

// Opens `path` for writing (an existing file is replaced), in binary mode unless `text` is
// set, writes `length` bytes of `data` and closes it.
// Results: true when every byte was written; false when the file could not be opened or
// written.
bool write_part_file(const char* path, const char* data, std::size_t length, bool text);

// True when `type` begins with "text/" or equals "message/rfc822", letter case aside.
bool is_text_type(std::string_view type);

// True when `type` is "text/html", letter case aside.
bool is_html_type(std::string_view type);

// The name an attachment is stored under: the last component of `name` (after the last '/' or
// '\\'), without a leading drive ("c:"), with every run of dots cut to one dot, so the result
// holds no separator, no drive and no ".." and always names an entry directly inside the
// target directory. A name that comes out empty or as "." becomes kNeutralAttachmentName.
std::string safe_attachment_name(std::string_view name);
