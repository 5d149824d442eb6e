// The message writer: the data of one message as it goes on the wire after SMTP's DATA or
// NNTP's POST: header block, single-part body or a multipart/mixed body with the attachments,
// dot-stuffed, and the end-of-data line. The data is collected in large blocks (DataSender), so
// no line costs a send of its own.
#pragma once

#include <cstdint>
#include <string>

#include "mime/message.h"

namespace net {
class ByteStream;
}

namespace mime {

// Writes the data of `message` on `out`. `body_bytes` receives the length of the body as sent
// (the encoded text, the multipart body, or the raw text).
// Results: 1 written (a failed send is the connection's to report); -1 when the multipart body
// could not be built (the header block has gone out, the rest not).
int write_message_data(net::ByteStream& out, const Message& message, const WriteOptions& options,
                       std::int32_t& body_bytes);

// The size of `message` as an SMTP server's SIZE limit counts it (header block and body with
// their CR LF line ends, without dot-stuffing and the end-of-data line), as written now by
// write_message_data. Exact for a message without attachments; with attachments a close upper
// bound, known before anything is written: see multipart_body_bound.
std::uint64_t message_size_bound(const Message& message, const WriteOptions& options);

// An upper bound of the length of the body write_multipart_body builds: the text part exact;
// each file's part from its size (base64 exact, a text file as if every byte had to be
// quoted-printable encoded, its header lines with room for the longest charset label and
// encoding name); the boundary at its longest.
std::uint64_t multipart_body_bound(const Message& message, const WriteOptions& options);

// Builds the multipart/mixed body of `message` (a text part when the text is not empty, one
// part per attachment) in the file `temp_name`, and gives in `announce` the lines
// "Content-Type: multipart/mixed; boundary=..." and "Content-Length: <body bytes>" and the
// empty line. Deletes each attachment after its part when the options say so.
// Results: 1 built; -1 when the file cannot be written.
int write_multipart_body(const std::string& temp_name, const Message& message,
                         const WriteOptions& options, std::string& announce);

}  // namespace mime
