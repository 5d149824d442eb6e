// MimeLineDecoder: turns the lines of one message, fed one at a time, into a RetrievedMessage:
// the header values it knows, the text, and (when collecting) the parts of a multipart body,
// handed to a PartSink piece by piece, with quoted-printable and base64 bodies decoded on the
// way and one of two alternatives kept.
//
// Each line is written by the caller straight at the decoder's write position (line_slot),
// then handed over with take_line; a line that is not kept is overwritten by the next one, so
// there is no allocation and no extra copy per line. Buffers grow by what they hold, whatever
// size the server announced. Memory stays bounded: the text is kept up to a ceiling (the rest
// is dropped and the message marked as cut), a part goes to its sink in pieces, and a single
// line longer than the ceiling throws LineTooLong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/base64.h"
#include "mime/byte_buffer.h"
#include "mime/part_sink.h"
#include "mime/retrieved_message.h"
#include "net/line_sink.h"

// A line of the message is longer than the ceiling: the message cannot be read.
class LineTooLong : public std::length_error {
public:
    using std::length_error::length_error;
};

struct DecodeSwitches {
    std::int32_t raw = 0;      // keep the message as received, headers included; decode nothing
    std::int32_t extract = 0;  // collect the parts of a multipart body
    std::int32_t html = 0;     // of two alternatives keep the text/html one (else text/plain)
    std::int32_t brief = 0;    // headers and first body line only: stay in body mode
    std::size_t text_ceiling = kTextCeiling;  // bytes of text kept in memory
    std::size_t line_limit = 0;  // the longest line (at least kShortestLineLimit); 0: the ceiling
};

class MimeLineDecoder : public net::LineSink {
public:
    // Starts filling `message` (which must have been cleared); with `extract` the parts go to
    // `parts` (dropped when it is null). `size_hint` is the announced message size (0 when
    // unknown); it only sizes the first buffer, up to kMaxInitialText. Text beyond the ceiling
    // goes to `overflow` when there is one (the message is then marked as spilled, not cut).
    MimeLineDecoder(RetrievedMessage& message, std::size_t size_hint, DecodeSwitches switches,
                    PartSink* parts = nullptr, TextSink* overflow = nullptr);
    MimeLineDecoder(const MimeLineDecoder&) = delete;
    MimeLineDecoder& operator=(const MimeLineDecoder&) = delete;

    // Room for a line of up to `maximum` bytes at the write position. The bytes of a line being
    // received there survive a later, larger call (a long line read in pieces).
    char* line_slot(std::size_t maximum) override;
    // Processes the `count` bytes written at line_slot as one line (its line end, CR LF or LF,
    // optional). Results: 1 to go on, 0 after the end-of-data line (a single '.').
    // Throws LineTooLong (from line_slot too) for a line longer than the text ceiling.
    int take_line(std::size_t count) override;
    // The same for a line held elsewhere: copies it to the write position first.
    int feed(const char* line, std::size_t count);
    int feed(const std::string& line) { return feed(line.data(), line.size()); }
    // Ends the message: leftover base64 bytes are stored, an open part is closed and the text
    // is NUL-terminated. Call once, after the last line.
    void finish();

    // Initial text buffer size, whatever the announced size (it comes from the server).
    static constexpr std::size_t kMaxInitialText = std::size_t{64} << 10;
    // A part's bytes go to its sink in pieces of about this size.
    static constexpr std::size_t kPartPiece = std::size_t{64} << 10;
    // Lines up to this length are read whatever the ceiling.
    static constexpr std::size_t kShortestLineLimit = std::size_t{1} << 20;

private:
    ByteBuffer& target() { return part_open_ ? part_ : message_.text_buffer; }
    void header_line(char* line, std::size_t length);
    void body_line(char* line, std::size_t length);
    void store(std::size_t length);
    void keep(std::string_view bytes);
    void pass_part_bytes(std::size_t count);
    bool part_dropped() const;
    void pass_decoded(std::size_t at_least);
    void open_part();
    void close_part();
    void finish_base64();
    void start_base64();
    void take_name(const char* line, std::size_t length, const char* parameter);

    RetrievedMessage& message_;
    DecodeSwitches switches_;
    PartSink* sink_;
    TextSink* overflow_;
    bool body_mode_ = false;
    std::string boundary_;  // "--" value "--" of the latest declaration; empty when none
    bool quoted_printable_ = false;
    bool soft_break_ = false;  // the last stored line ended in a quoted-printable soft break
    bool alternative_ = false;
    bool name_wanted_ = true;
    std::string name_;      // name taken in the current header block
    bool part_open_ = false;
    ByteBuffer part_;
    std::unique_ptr<std::ostringstream> decoded_;  // present while base64 decoding is on
    std::unique_ptr<Base64Decoder> base64_;
};
