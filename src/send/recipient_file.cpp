/*
 * Reads text line by line, accepting both LF and CR LF line ends, into either a comma-separated
 * list or a message text.
 */
#include "send/recipient_file.h"

#include <fstream>
#include <istream>

#include "platform/file_streams.h"

namespace {

bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

void append_recipient_file(const std::string& path, std::string& list) {
    std::ifstream in = platform::open_input_stream(path);
    if (!in) return;
    std::string line;
    while (read_line(in, line)) {
        if (line.empty()) continue;
        // The comma depends on the whole list, so entries already there are joined too: "a" plus a
        // file holding "b" gives "a,b".
        if (!list.empty()) list += ',';
        list += line;
    }
}

std::string read_message_lines(std::istream& in) {
    std::string text, line;
    while (read_line(in, line)) {
        text += line;
        text += '\n';
    }
    return text;
}
