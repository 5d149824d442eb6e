#include "send/send_batch.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/text_helpers.h"
#include "send/send_report.h"
#include "mime/attachment_list.h"
#include "send/mail_sender.h"
#include "send/send_output.h"

namespace {

// Reads a text held in memory line by line. Like a stream, it notices the end of the text only
// when a read runs into it: after a last line that ends with a line feed, one more read is
// needed (and fails) before ended() is true.
class LineReader {
public:
    LineReader(const char* data, std::size_t length) : data_(data), length_(length) {}

    bool next(std::string_view& line) {
        if (pos_ >= length_) {
            ended_ = true;
            return false;
        }
        const std::size_t rest = length_ - pos_;
        const std::size_t window = rest < kMaxBatchLine + 1 ? rest : kMaxBatchLine + 1;
        const void* found = std::memchr(data_ + pos_, '\n', window);
        if (found != nullptr) {
            const auto size = static_cast<std::size_t>(static_cast<const char*>(found) - (data_ + pos_));
            line = std::string_view(data_ + pos_, size);
            pos_ += size + 1;
        } else if (rest > kMaxBatchLine) {
            line = std::string_view(data_ + pos_, kMaxBatchLine);
            pos_ += kMaxBatchLine;
        } else {
            line = std::string_view(data_ + pos_, rest);
            pos_ = length_;
            ended_ = true;
        }
        return true;
    }

    bool ended() const { return ended_; }

private:
    const char* data_;
    std::size_t length_;
    std::size_t pos_ = 0;
    bool ended_ = false;
};

bool starts_with(std::string_view line, const char* keyword) {
    return line.substr(0, std::strlen(keyword)) == keyword;
}

// The value behind `keyword`: leading blanks skipped, cut at the first CR.
std::string value_of(std::string_view line, const char* keyword) {
    std::string_view value = line.substr(std::strlen(keyword));
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    const std::size_t cr = value.find('\r');
    if (cr != std::string_view::npos) value = value.substr(0, cr);
    return std::string(value);
}

void append_to_list(std::string& list, const std::string& value) {
    if (value.empty()) return;
    if (!list.empty()) list += ',';
    list += value;
}

struct Item {
    std::string to, cc, from, subject, text;
    long refused_file_item_line = 0;  // the first "File Item:" line a web text gave, or 0
};

// Where reading stands and what it adds to: the sender's attachments, the lines read so far,
// the line of the last "Message:" line.
struct Reading {
    MailSender& sender;
    FileItems file_items;
    long line_count = 0;
    long item_line = 0;
};

// A "File Item:" line adds its file, or marks the item refused. Results: true when the line is
// one.
bool take_file_item(std::string_view line, Item& item, Reading& at) {
    if (!starts_with(line, "File Item:") || at.file_items == FileItems::ignored) return false;
    if (at.file_items == FileItems::refused) {
        if (item.refused_file_item_line == 0) item.refused_file_item_line = at.line_count;
    } else if (std::string v = value_of(line, "File Item:"); !v.empty()) {
        mime::add_attachment(at.sender.attachments, v);
    }
    return true;
}

// The lines that both formats know in an item's header part. Results: true when recognised.
bool take_header_line(std::string_view line, Item& item, Reading& at) {
    if (starts_with(line, "To:")) {
        append_to_list(item.to, value_of(line, "To:"));
    } else if (starts_with(line, "Cc:")) {
        append_to_list(item.cc, value_of(line, "Cc:"));
    } else if (starts_with(line, "cc:")) {
        append_to_list(item.cc, value_of(line, "cc:"));
    } else if (starts_with(line, "From:")) {
        if (std::string v = value_of(line, "From:"); !v.empty()) item.from = v;
    } else if (starts_with(line, "Subject:")) {
        if (std::string v = value_of(line, "Subject:"); !v.empty()) item.subject = v;
    } else if (!take_file_item(line, item, at)) {
        return false;
    }
    return true;
}

// Reads the lines of one item (scan mode: of the message) into `item`.
void read_item(LineReader& reader, std::int32_t scan, Item& item, Reading& at) {
    bool header_part = true;
    std::string_view line;
    while (reader.next(line)) {
        ++at.line_count;
        if (scan != 0) {
            if (header_part) {
                if (line.size() <= 2)
                    header_part = false;
                else
                    take_header_line(line, item, at);
            } else if (line.size() <= 3 && starts_with(line, ".")) {
                return;  // the end of the message and of the batch
            } else {
                take_file_item(line, item, at);
            }
        } else if (header_part) {
            if (!take_header_line(line, item, at) && starts_with(line, "Contents:"))
                header_part = false;
        } else if (starts_with(line, "Message:")) {
            at.item_line = at.line_count;
            return;
        } else if (!take_file_item(line, item, at)) {
            item.text.append(line.data(), line.size());
            item.text += "\r\n";
        }
    }
}

// The report of an item that cannot be sent, or null.
const char* missing_field(const Item& item, std::int32_t scan) {
    if (item.from.empty()) return "Missing from address, line: ";
    if (item.to.empty()) return "Missing to address, line: ";
    if (item.subject.empty()) return "Missing subject, line: ";
    if (scan == 0 && item.text.empty()) return "Missing message body, line: ";
    return nullptr;
}

}  // namespace

int send_batch(std::int32_t scan, MailSender& sender, std::string_view text, bool html,
               std::int32_t cnt, std::string_view override_to, FileItems file_items,
               SendOutput& out) {
    LineReader reader(text.data(), text.size());
    int failures = 0;
    Reading at{sender, file_items};
    do {
        Item item;
        read_item(reader, scan, item, at);
        if (!override_to.empty()) {
            item.to = up_to_nul(override_to);
            item.cc.clear();
        }
        if (item.refused_file_item_line != 0) {
            out.line("File Item refused in a web request, line: " +
                     std::to_string(item.refused_file_item_line));
            ++failures;
        } else if (const char* missing = missing_field(item, scan)) {
            out.line(missing + std::to_string(at.item_line));
            ++failures;
        } else {
            const OutgoingMessage message{item.from, item.to, item.cc, item.subject,
                                          scan != 0 ? text : std::string_view(item.text), html};
            failures += send_report(sender, message, cnt, out);
        }
        sender.attachments.clear();
    } while (scan == 0 && !reader.ended());
    return failures;
}
