#include "reader/part_spool.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "reader/part_files.h"

namespace {

// Record tags of the spool file: a piece of an unnamed part's text, the end of a part.
constexpr char kTextPiece = 'T';
constexpr char kPartEnd = 'E';

void put_field(std::ostream& out, std::string_view bytes) {
    out << bytes.size() << ':';
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads the size that starts a field written by put_field. Results: false at a damaged spool.
bool get_field_size(std::istream& in, std::size_t& size) {
    char colon = 0;
    return (in >> size) && in.get(colon) && colon == ':';
}

// Reads a field written by put_field, appending it to `into`. Results: false at a damaged spool.
bool get_field(std::istream& in, std::string& into) {
    std::size_t size = 0;
    if (!get_field_size(in, size)) return false;
    const std::size_t before = into.size();
    into.resize(before + size);
    return static_cast<bool>(in.read(into.data() + before, static_cast<std::streamsize>(size)));
}

// Copies a field written by put_field to `out` in pieces. Results: false at a damaged spool.
bool copy_field(std::istream& in, std::ostream& out) {
    std::size_t size = 0;
    if (!get_field_size(in, size)) return false;
    std::array<char, 64 * 1024> piece{};
    while (size > 0) {
        const std::size_t count = std::min(size, piece.size());
        if (!in.read(piece.data(), static_cast<std::streamsize>(count))) return false;
        out.write(piece.data(), static_cast<std::streamsize>(count));
        size -= count;
    }
    return true;
}

}  // namespace

PartSpool::~PartSpool() {
    drop_all();
    spool_.close();
    if (!spool_path_.empty()) platform::remove_file(spool_path_.c_str());
}

void PartSpool::start(PartDirectory directory, std::size_t ceiling) {
    drop_all();
    prepare_ = std::move(directory);
    ceiling_ = ceiling;
    place_ = PartPlace();
    prepared_ = false;
}

void PartSpool::drop_all() {
    if (part_file_.is_open()) {
        part_file_.finish();
        place_.directory.remove_entry(part_file_.name());
    }
    part_file_ = platform::NewFile();
    part_open_ = false;
    while (std::optional<MessagePart> part = take()) discard(*part);
    count_ = 0;
    reading_ = false;
    if (spool_.is_open()) {
        spool_.close();
        spool_ = platform::open_stream(spool_path_, std::ios::in | std::ios::out |
                                                        std::ios::trunc | std::ios::binary);
    }
}

namespace {

// Names tried for a file before it is given up.
constexpr int kNumberedNames = 1000;

// "report-2.pdf" for "report.pdf" and 2; a leading dot starts no extension.
std::string numbered_name(std::string_view name, int number) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) dot = name.size();
    return std::string(name.substr(0, dot)) + "-" + std::to_string(number) +
           std::string(name.substr(dot));
}

}  // namespace

std::optional<std::string> PartSpool::place(const MessagePart& part, std::string_view name) {
    if (part.file.empty()) return std::nullopt;
    for (int number = 0; number < kNumberedNames; ++number) {
        std::string candidate = number == 0 ? std::string(name) : numbered_name(name, number);
        const int renamed = place_.directory.rename_entry_new(part.file, candidate);
        if (renamed == 1) return candidate;
        if (renamed < 0) break;
    }
    discard(part);
    return std::nullopt;
}

void PartSpool::discard(const MessagePart& part) {
    if (!part.file.empty()) place_.directory.remove_entry(part.file);
}

bool PartSpool::open_spool() {
    if (spool_.is_open()) return true;
    if (spool_path_.empty() && !platform::make_temp_file(nullptr, "zenmar-parts-", spool_path_)) {
        return false;
    }
    spool_ = platform::open_stream(spool_path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    return spool_.is_open();
}

// Opens a part: the file of a named one in the extraction directory (opened when the first
// named part comes), or nothing more for an unnamed one.
bool PartSpool::begin_part(const std::string& name) {
    part_open_ = true;
    part_kept_ = 0;
    part_cut_ = false;
    if (!has_part_name(name)) return true;
    if (!prepared_) {
        prepared_ = true;
        if (prepare_) place_ = prepare_();
    }
    // Written as received on every system (create_file knows no text mode): a text part decoded
    // from base64 already carries the sender's CR LF line ends.
    part_file_ = place_.directory.create_file(place_.private_files);
    return true;
}

void PartSpool::part_bytes(const std::string& name, const std::string&,
                           std::string_view bytes) {
    if (!part_open_) begin_part(name);
    if (has_part_name(name)) {
        if (part_file_.is_open()) part_file_.write(bytes);
        return;
    }
    const std::size_t room = ceiling_ - part_kept_;
    if (bytes.size() > room) part_cut_ = true;
    bytes = bytes.substr(0, std::min(room, bytes.size()));
    if (bytes.empty() || !open_spool()) return;
    spool_.put(kTextPiece);
    put_field(spool_, bytes);
    part_kept_ += bytes.size();
}

void PartSpool::part_end(const std::string& name, const std::string& type) {
    if (!part_open_) begin_part(name);
    part_open_ = false;
    std::string file;
    if (part_file_.is_open()) {
        file = part_file_.name();
        if (!part_file_.finish()) {
            place_.directory.remove_entry(file);  // a part cut short is not kept
            file.clear();
        }
    }
    part_file_ = platform::NewFile();
    if (!open_spool()) {
        if (!file.empty()) place_.directory.remove_entry(file);
        return;
    }
    spool_.put(kPartEnd);
    put_field(spool_, name);
    put_field(spool_, type);
    put_field(spool_, file);
    spool_.put(part_cut_ ? '1' : '0');
    ++count_;
}

std::optional<MessagePart> PartSpool::take(std::ostream* text_out) {
    if (count_ == 0 || !spool_.is_open()) return std::nullopt;
    if (!reading_) {
        spool_.flush();
        spool_.seekg(0);
        reading_ = true;
    }
    --count_;
    MessagePart part;
    for (char tag = 0; spool_.get(tag);) {
        if (tag == kTextPiece) {
            if (!(text_out != nullptr ? copy_field(spool_, *text_out)
                                      : get_field(spool_, part.text))) {
                break;
            }
            continue;
        }
        char cut = 0;
        if (tag != kPartEnd || !get_field(spool_, part.name) || !get_field(spool_, part.type) ||
            !get_field(spool_, part.file) || !spool_.get(cut)) {
            break;
        }
        part.cut = cut == '1';
        return part;
    }
    count_ = 0;  // a spool that cannot be read back holds nothing more
    return std::nullopt;
}
