/*
 * Keeps overflow text in a temporary file made at the first bytes and reused, emptied, after
 * clear(). A failure sticks until clear(), so copy_to() cannot pass off a text with a gap as
 * whole.
 */
#include "reader/text_spill.h"

#include <array>

#include "platform/file_streams.h"
#include "platform/files.h"

TextSpill::~TextSpill() {
    // Closed first, because Windows does not normally delete an open file.
    file_.close();
    if (!path_.empty()) platform::remove_file(path_.c_str());
}

void TextSpill::clear() {
    failed_ = false;
    if (!file_.is_open()) return;
    file_.close();
    file_ = platform::open_stream(path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
}

void TextSpill::text_bytes(std::string_view bytes) {
    if (failed_ || bytes.empty()) return;
    if (!file_.is_open()) {
        if (path_.empty() && !platform::make_temp_file(nullptr, "zenmar-text-", path_)) {
            failed_ = true;
            return;
        }
        file_ = platform::open_stream(path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    }
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file_) failed_ = true;
}

bool TextSpill::copy_to(std::ostream& out) {
    if (!file_.is_open()) return !failed_;
    if (failed_ || !file_.flush()) return false;
    file_.seekg(0);
    std::array<char, 64 * 1024> piece{};
    // The last, short read fails but still has bytes to write: 100000 bytes come as 65536, then
    // 34464.
    while (file_.read(piece.data(), piece.size()) || file_.gcount() > 0) {
        out.write(piece.data(), file_.gcount());
    }
    // Reading to the end set the stream's error flags; they must go before writing can continue at
    // the end.
    file_.clear();
    file_.seekp(0, std::ios::end);
    return static_cast<bool>(out);
}
