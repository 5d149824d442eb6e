#include "send/batch_reader.h"

#include <cstring>
#include <utility>

namespace {

bool starts_with(std::string_view line, const char* keyword) {
    return line.substr(0, std::strlen(keyword)) == keyword;
}

// The value behind `keyword`: leading blanks skipped, cut at the first CR.
std::string value_of(std::string_view line, std::string_view keyword) {
    std::string_view value = line.substr(keyword.size());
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

}  // namespace

BatchReader::BatchReader(std::string_view text, std::int32_t scan, FileItems file_items)
    : text_(text), scan_(scan), file_items_(file_items) {}

// Like a stream, the reader notices the end of the text only when a read runs into it: after a
// last line that ends with a line feed, one more read is needed (and fails) before ended_ is set.
bool BatchReader::next_line(std::string_view& line) {
    line_cut_ = false;
    if (pos_ >= text_.size()) {
        ended_ = true;
        return false;
    }
    const std::string_view rest = text_.substr(pos_);
    const std::size_t feed = rest.substr(0, kMaxBatchLine + 1).find('\n');
    if (feed != std::string_view::npos) {
        line = rest.substr(0, feed);
        pos_ += feed + 1;
    } else if (rest.size() > kMaxBatchLine) {
        line = rest.substr(0, kMaxBatchLine);
        pos_ += kMaxBatchLine;
        line_cut_ = true;
    } else {
        line = rest;
        pos_ = text_.size();
        ended_ = true;
    }
    ++line_count_;
    return true;
}

void BatchReader::append_text_line(std::string_view line, BatchItem& item, bool keep_cut) const {
    const bool cut = keep_cut && line_cut_;
    if (!cut && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    item.text.append(line.data(), line.size());
    if (!cut) item.text += "\r\n";
}

// A header line of a scanned text that starts with a blank continues the field before it.
bool BatchReader::take_continuation(std::string_view line) {
    if (folded_into_ == nullptr || line.empty() || (line[0] != ' ' && line[0] != '\t')) return false;
    line = line.substr(0, line.find('\r'));  // as a field's value: up to the first CR
    if (comma_before_fold_) folded_into_->push_back(',');
    comma_before_fold_ = false;
    folded_into_->append(line.data(), line.size());
    return true;
}

// A "File Item:" line adds its file, or marks the item refused. Results: true when the line is
// one.
bool BatchReader::take_file_item(std::string_view line, BatchItem& item) const {
    if (!starts_with(line, "File Item:") || file_items_ == FileItems::ignored) return false;
    if (file_items_ == FileItems::refused) {
        if (item.refused_file_item_line == 0) item.refused_file_item_line = line_count_;
    } else if (std::string v = value_of(line, "File Item:"); !v.empty()) {
        item.files.push_back(std::move(v));
    }
    return true;
}

// The lines that both formats know in an item's header part. Results: true when recognised.
bool BatchReader::take_header_line(std::string_view line, BatchItem& item) {
    folded_into_ = nullptr;
    comma_before_fold_ = false;
    if (starts_with(line, "To:") || starts_with(line, "Cc:") || starts_with(line, "cc:")) {
        std::string& list = line[0] == 'T' ? item.to : item.cc;
        const std::string value = value_of(line, line.substr(0, 3));
        // A continuation of an empty first line starts an element of its own.
        comma_before_fold_ = value.empty() && !list.empty();
        append_to_list(list, value);
        folded_into_ = &list;
    } else if (starts_with(line, "From:")) {
        if (std::string v = value_of(line, "From:"); !v.empty()) item.from = v;
        folded_into_ = &item.from;
    } else if (starts_with(line, "Subject:")) {
        if (std::string v = value_of(line, "Subject:"); !v.empty()) item.subject = v;
        folded_into_ = &item.subject;
    } else if (!take_file_item(line, item)) {
        return false;
    }
    return true;
}

void BatchReader::read_item(BatchItem& item) {
    bool header_part = true;
    std::string_view line;
    folded_into_ = nullptr;
    while (next_line(line)) {
        if (scan_ != 0) {
            if (header_part) {
                if (line.size() <= 2)
                    header_part = false;
                else if (!take_continuation(line))
                    take_header_line(line, item);
            } else if (line.size() <= 3 && starts_with(line, ".")) {
                return;  // the end of the message and of the batch
            } else if (!take_file_item(line, item)) {
                append_text_line(line, item, true);
            }
        } else if (header_part) {
            if (!take_header_line(line, item) && starts_with(line, "Contents:"))
                header_part = false;
        } else if (starts_with(line, "Message:")) {
            item_line_ = line_count_;
            return;
        } else if (!take_file_item(line, item)) {
            append_text_line(line, item, false);
        }
    }
}

bool BatchReader::next(BatchItem& item) {
    if (started_ && (scan_ != 0 || ended_)) return false;
    started_ = true;
    item = BatchItem{};
    read_item(item);
    item.report_line = item_line_;
    return true;
}

std::string batch_item_fault(const BatchItem& item, std::int32_t scan) {
    if (item.refused_file_item_line != 0)
        return "File Item refused in a web request, line: " +
               std::to_string(item.refused_file_item_line);
    const char* missing = nullptr;
    if (item.from.empty())
        missing = "Missing from address, line: ";
    else if (item.to.empty())
        missing = "Missing to address, line: ";
    else if (item.subject.empty())
        missing = "Missing subject, line: ";
    else if (scan == 0 && item.text.empty())
        missing = "Missing message body, line: ";
    return missing == nullptr ? std::string() : missing + std::to_string(item.report_line);
}
