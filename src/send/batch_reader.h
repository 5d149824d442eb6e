// BatchReader: reads the items of a batch text, one at a time, and touches nothing: the
// attachments an item names are only listed, and sending is the caller's.
//
// Import mode (scan 0): the text holds items; in an item's header part the lines "To:",
// "Cc:"/"cc:", "From:", "Subject:" and "File Item:" give its fields and attachments, "Contents:"
// starts its text; in the text part "File Item:" adds an attachment and "Message:" ends the item.
// Scan mode (scan 1): the text is one message whose own header lines (up to the first line of at
// most two characters) name its fields; a header line that starts with a blank continues the
// field before it. The item's text is the text part: its lines up to a line of at most three
// characters beginning with "." (which ends it), without the "File Item:" lines that add an
// attachment.
//
// Keywords are matched at the start of a line, case-sensitively. A keyword's value is the rest of
// the line with leading blanks skipped, up to the first CR; an empty value adds nothing, and a
// long value is kept whole. Lines end at a line feed; a line longer than kMaxBatchLine characters
// is read as several lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Longest line read from a batch text at once; longer lines come in pieces of this length.
constexpr std::size_t kMaxBatchLine = 1023;

// What a "File Item:" line does. `attached`: it adds its file to the item. `refused` (a text
// that came with a web request): the item is not sent and is reported as
// "File Item refused in a web request, line: N", N being the line of its first "File Item:"
// line; no file is touched. `ignored` (a text from a mail server, which the relay forwards): the
// line is text like any other and attaches nothing.
enum class FileItems { attached, refused, ignored };

struct BatchItem {
    // Recipients and copies: the values of the item's lines joined by ','.
    std::string to, cc, from, subject;
    // The lines of the item's text, each ended by CR LF (a CR before the line feed is not doubled).
    // Scan mode: a line longer than kMaxBatchLine stays whole.
    std::string text;
    // The values of the "File Item:" lines that attach (FileItems::attached), in their order.
    std::vector<std::string> files;
    long refused_file_item_line = 0;  // the first "File Item:" line a web text gave, or 0
    // The line of the last "Message:" line that ended an item, this one or one before (0 when
    // none has yet): the line a missing field is reported with.
    long report_line = 0;
};

class BatchReader {
public:
    // `text` must outlive the reader.
    BatchReader(std::string_view text, std::int32_t scan, FileItems file_items);

    // Reads the next item into `item` (which it empties first). The first call always gives
    // one; later ones give one in import mode while the text has not ended.
    // Results: false when no item follows.
    bool next(BatchItem& item);
    // Lines read so far (a line longer than kMaxBatchLine counts as several).
    long lines_read() const { return line_count_; }

private:
    bool next_line(std::string_view& line);
    bool take_file_item(std::string_view line, BatchItem& item) const;
    bool take_header_line(std::string_view line, BatchItem& item);
    bool take_continuation(std::string_view line);
    // Appends a text line with CR LF; with `keep_cut`, a piece of a longer line gets none.
    void append_text_line(std::string_view line, BatchItem& item, bool keep_cut) const;
    void read_item(BatchItem& item);

    std::string_view text_;
    std::int32_t scan_;
    FileItems file_items_;
    std::size_t pos_ = 0;
    bool ended_ = false;  // a read ran into the end of the text
    bool started_ = false;
    long line_count_ = 0;
    long item_line_ = 0;
    bool line_cut_ = false;                // the last line read is a piece of a longer one
    std::string* folded_into_ = nullptr;   // the field a continuation line adds to
    bool comma_before_fold_ = false;       // the continuation starts a new list element
};

// Why `item` (its recipients as they will be sent) cannot be sent, as the line that reports it
// ("File Item refused in a web request, line: N", "Missing from address, line: N", "Missing to
// address", "Missing subject", in import mode "Missing message body"); "" when it can.
std::string batch_item_fault(const BatchItem& item, std::int32_t scan);
