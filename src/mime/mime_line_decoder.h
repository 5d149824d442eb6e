// MimeLineDecoder: turns the lines of one message, fed one at a time, into a RetrievedMessage:
// the header values it shows, the text, and (when collecting) the parts of the body, handed to a
// PartSink piece by piece.
//
// The whole MIME structure is followed as the lines pass: header fields unfolded and their
// parameters read (quoted strings, comments, continuations and charsets), a stack of boundaries
// for multiparts nested to any depth (every subtype read as mixed, except that of alternatives
// one part is kept: the HTML one for HTML output, else the plain one), messages carried inside
// messages, and single-part bodies that are themselves a file. Quoted-printable and base64 are
// decoded on the way; texts that are shown are converted to UTF-8 from their charset. Preambles
// and epilogues of multiparts are not part of any text.
//
// Each line is written by the caller at the decoder's write position (line_slot), then handed
// over with take_line. Buffers grow by what they hold, whatever size the server announced.
// Memory stays bounded: the text is kept up to a ceiling (the rest is dropped and the message
// marked as cut), a part goes to its sink in pieces, and a single line longer than the ceiling
// throws LineTooLong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "mime/byte_buffer.h"
#include "mime/header_fields.h"
#include "mime/mime_entity.h"
#include "mime/part_sink.h"
#include "mime/retrieved_message.h"
#include "net/line_sink.h"
#include "platform/charset.h"

// A line of the message is longer than the ceiling: the message cannot be read.
class LineTooLong : public std::length_error {
public:
    using std::length_error::length_error;
};

struct DecodeSwitches {
    std::int32_t raw = 0;      // keep the message as received, headers included; decode nothing
    std::int32_t extract = 0;  // collect the parts of the body
    std::int32_t html = 0;     // of alternatives keep the text/html one (else text/plain)
    std::int32_t brief = 0;    // headers and first body line only (nothing changes here)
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
    ~MimeLineDecoder() override;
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
    // Ends the message: open parts and multiparts are closed and the text is NUL-terminated.
    // Call once, after the last line.
    void finish();

    // Initial text buffer size, whatever the announced size (it comes from the server).
    static constexpr std::size_t kMaxInitialText = std::size_t{64} << 10;
    // A part's bytes go to its sink in pieces of about this size.
    static constexpr std::size_t kPartPiece = std::size_t{64} << 10;
    // Lines up to this length are read whatever the ceiling.
    static constexpr std::size_t kShortestLineLimit = std::size_t{1} << 20;
    // Multiparts nested deeper than this are handed on as one part of their own.
    static constexpr std::size_t kMaxDepth = 64;

private:
    enum class Mode { kHeader, kBody, kSkip };
    // Where the bytes of a body go.
    enum class Route { kText, kPart, kDefer, kDrop };

    // An open multipart.
    struct Frame {
        std::string delimiter;  // "--" and the boundary
        bool alternative = false;
        bool digest = false;
        bool preferred_given = false;  // alternative: the part that suits the output was kept
        bool has_deferred = false;     // alternative: a text waits in case none suits better
        std::string deferred;
        std::string deferred_type;
    };

    // The body being read.
    struct Leaf {
        Route route = Route::kDrop;
        std::string name;
        std::string type;
        TransferEncoding encoding = TransferEncoding::kIdentity;
        bool shown_text = false;  // line ends made LF, NULs dropped, charset converted
        std::optional<platform::CharsetConverter> converter;
        bool line_end_waiting = false;  // the last line's end, given when another line follows
        bool cr_waiting = false;        // a decoded CR whose LF may follow
        bool base64_ended = false;      // padding was seen: the rest is not data
        std::size_t defer_frame = 0;
        char last = '\n';  // the last byte given to the message text
    };

    void raw_line(std::size_t length);
    void mime_line(char* line, std::size_t length);
    int boundary_frame(std::string_view line, bool& closing) const;
    void on_boundary(std::size_t frame, bool closing);
    void end_header_blocks();
    void begin_entity();
    void show_headers();
    void open_leaf(const EntityHeader& header);
    Route text_route(const std::string& type, std::size_t& defer_frame);
    Route base_text_route() const;
    void leaf_line(char* line, std::size_t length);
    void give_waiting_line_end();
    void leaf_bytes(std::string_view bytes);
    void route_bytes(std::string_view bytes);
    void pass_part_bytes(std::size_t count);
    void pass_decoded(std::size_t at_least);
    void close_leaf(bool by_boundary);
    void pop_frame();
    void deliver_deferred(Frame& frame);
    void keep_text(std::string_view bytes, const std::string& type);
    void store(std::size_t length);
    void keep(std::string_view bytes);

    RetrievedMessage& message_;
    DecodeSwitches switches_;
    PartSink* sink_;
    TextSink* overflow_;
    ByteBuffer line_;  // where a line is received, unless the message is kept raw
    Mode mode_ = Mode::kHeader;
    bool top_ = true;  // the header block being read is the message's own
    bool text_type_given_ = false;
    bool raw_body_ = false;
    bool multipart_ = false;      // the message has a multipart body
    bool part_of_digest_ = false;  // the header block being read is that of a digest's part
    HeaderBlock block_;
    std::vector<Frame> frames_;
    std::size_t deferred_bytes_ = 0;  // held by every frame together, up to the text ceiling
    std::unique_ptr<Leaf> leaf_;
    std::size_t leaf_count_ = 0;
    ByteBuffer part_;
    std::string converted_;  // a shown text's piece in UTF-8
    std::string shown_;      // the same with its line ends and NULs seen to
    std::unique_ptr<std::ostringstream> decoded_;  // present while base64 decoding is on
    std::unique_ptr<Base64Decoder> base64_;
};
