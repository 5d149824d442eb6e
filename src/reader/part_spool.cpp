#include "reader/part_spool.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"

namespace {

// Record tags of the spool file: a piece of an unnamed part's text, the end of a part.
constexpr char kTextPiece = 'T';
constexpr char kPartEnd = 'E';

void put_field(std::ostream& out, std::string_view bytes) {
    out << bytes.size() << ':';
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads a field written by put_field, appending it to `into`. Results: false at a damaged spool.
bool get_field(std::istream& in, std::string& into) {
    std::size_t size = 0;
    char colon = 0;
    if (!(in >> size) || !in.get(colon) || colon != ':') return false;
    const std::size_t before = into.size();
    into.resize(before + size);
    return static_cast<bool>(in.read(into.data() + before, static_cast<std::streamsize>(size)));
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
    directory_.clear();
    prepared_ = false;
    refused_ = false;
}

void PartSpool::drop_all() {
    if (part_out_.is_open()) part_out_.close();
    if (!part_file_.empty()) platform::remove_file(part_file_.c_str());
    part_file_.clear();
    part_open_ = false;
    while (std::optional<MessagePart> part = take()) {
        if (!part->file.empty()) platform::remove_file(part->file.c_str());
    }
    count_ = 0;
    reading_ = false;
    if (spool_.is_open()) {
        spool_.close();
        spool_.open(spool_path_, std::ios::in | std::ios::out | std::ios::trunc |
                                     std::ios::binary);
    }
}

bool PartSpool::open_spool() {
    if (spool_.is_open()) return true;
    if (spool_path_.empty() && !platform::make_temp_file(nullptr, "zenmar-parts-", spool_path_)) {
        return false;
    }
    spool_.open(spool_path_, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    return spool_.is_open();
}

// Opens a part: the file of a named one in the extraction directory (prepared when the first
// named part comes), or nothing more for an unnamed one.
bool PartSpool::begin_part(const std::string& name) {
    part_open_ = true;
    part_kept_ = 0;
    part_cut_ = false;
    part_file_.clear();
    if (!has_part_name(name)) return true;
    if (!prepared_) {
        prepared_ = true;
        std::string path;
        if (prepare_ && prepare_(path)) {
            directory_ = path;
        } else if (prepare_) {
            refused_ = true;
        }
    }
    if (directory_.empty()) return true;
    if (!platform::make_new_file(directory_.c_str(), ".zenmar-part-", part_file_)) {
        part_file_.clear();
        return true;
    }
    part_out_.open(part_file_, std::ios::out | std::ios::trunc | std::ios::binary);
    return true;
}

void PartSpool::part_bytes(const std::string& name, const std::string& /*type*/,
                           std::string_view bytes) {
    if (!part_open_) begin_part(name);
    if (has_part_name(name)) {
        if (part_out_.is_open()) {
            part_out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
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
    if (part_out_.is_open()) part_out_.close();
    part_open_ = false;
    if (!open_spool()) {
        if (!part_file_.empty()) platform::remove_file(part_file_.c_str());
        part_file_.clear();
        return;
    }
    spool_.put(kPartEnd);
    put_field(spool_, name);
    put_field(spool_, type);
    put_field(spool_, part_file_);
    spool_.put(part_cut_ ? '1' : '0');
    part_file_.clear();
    ++count_;
}

std::optional<MessagePart> PartSpool::take() {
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
            if (!get_field(spool_, part.text)) break;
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
