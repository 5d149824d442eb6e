// libFuzzer target of the batch text reader: any bytes as an import file or a scanned message
// (a web request or a mail server may give them). The first byte chooses the mode and what a
// "File Item:" line does.
//
// What must hold: every line number lies within the lines read, and they never go back; no field
// and no file name holds a line end; an item's text is whole lines each ended by CR LF, never
// longer than the input allows; a scan gives one item; only attaching
// lists files and only refusing marks an item; the reason an item is not sent names a line
// within the text; and the reading ends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "send/batch_reader.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

bool has_line_end(std::string_view value) {
    return value.find_first_of("\r\n") != std::string_view::npos;
}

// Every line feed of `text` ends a CR LF pair, and so does the text.
bool whole_lines(std::string_view text) {
    if (text.empty()) return true;
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return false;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r') return false;
    }
    return true;
}

void check_fields(const BatchItem& item) {
    for (const std::string* field : {&item.to, &item.cc, &item.from, &item.subject}) {
        check(!has_line_end(*field));
    }
    for (const std::string& file : item.files) check(!file.empty() && !has_line_end(file));
    check(whole_lines(item.text));
}

// The fault line ends with ", line: N", N within the lines read.
void check_fault(const std::string& fault, long lines) {
    if (fault.empty()) return;
    const std::size_t at = fault.rfind(", line: ");
    check(at != std::string::npos);
    const long line = std::stol(fault.substr(at + 8));
    check(line >= 0 && line <= lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::int32_t scan = data[0] & 1;
    const auto file_items = static_cast<FileItems>((data[0] >> 1) % 3);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Lines of the text, counting the pieces of an overlong line and a last one without its
    // line feed.
    const auto most_lines = static_cast<long>(std::count(text.begin(), text.end(), '\n') +
                                              text.size() / kMaxBatchLine + 1);

    BatchReader reader(text, scan, file_items);
    BatchItem item;
    long items = 0;
    long last_line = 0;   // the last line the previous item read
    long report_line = 0;
    std::size_t text_bytes = 0;
    while (reader.next(item)) {
        ++items;
        check(items <= most_lines + 1);
        const long lines = reader.lines_read();
        check(lines <= most_lines && lines >= last_line);
        check(item.report_line >= report_line && item.report_line <= lines);
        if (item.refused_file_item_line != 0) {
            check(file_items == FileItems::refused);
            check(item.refused_file_item_line > last_line && item.refused_file_item_line <= lines);
        }
        check(file_items == FileItems::attached || item.files.empty());
        check_fields(item);
        text_bytes += item.text.size();
        check(text_bytes <= text.size() + 2 * static_cast<std::size_t>(lines));
        check_fault(batch_item_fault(item, scan), lines);
        last_line = lines;
        report_line = item.report_line;
    }
    check(scan == 0 || items == 1);
    return 0;
}
