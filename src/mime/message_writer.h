// The message writer: the data of one message as it goes on the wire after SMTP's DATA or
// NNTP's POST: header block, single-part body or a multipart/mixed body with the attachments,
// dot-stuffed, and the end-of-data line. The data is collected in large blocks (DataSender), so
// no line costs a send of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mime/message.h"

namespace net {
class ByteStream;
}

namespace mime {

// Writes the data of `message` on `out`. `body_bytes` receives the length of the body as sent
// (the encoded text, the multipart body, or the raw text). `planned`, when set, is called once
// before the first byte goes out with the length of the data (header block, body and the end
// of data, before dot-stuffing): exact with attachments, else as message_size_bound counts it.
// Results: 1 written (a failed send is the connection's to report); -1 when the multipart body
// could not go out as planned: an attachment that is not a plain file could not be copied
// (the header block has gone out, the body not), or a file changed while it was sent; the
// data is then not ended.
int write_message_data(net::ByteStream& out, const Message& message, const WriteOptions& options,
                       std::int32_t& body_bytes,
                       const std::function<void(std::uint64_t)>& planned = {});

// The size of `message` as an SMTP server's SIZE limit counts it (header block and body with
// their CR LF line ends, without dot-stuffing and the end-of-data line), as written now by
// write_message_data. Exact for a message without attachments; with attachments a close upper
// bound, known before anything is written: see multipart_body_bound.
std::uint64_t message_size_bound(const Message& message, const WriteOptions& options);

// An upper bound of the length of the multipart body (MultipartBody), from the files' sizes
// alone: the text part exact; each file's part base64 exact, a text file as if every byte had
// to be quoted-printable encoded, its header lines with room for the longest charset label and
// encoding name; the boundary at its longest.
std::uint64_t multipart_body_bound(const Message& message, const WriteOptions& options);

}  // namespace mime
