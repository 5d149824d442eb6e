// PartSpool: the parts of the message being retrieved, kept out of memory until the reader
// shows or saves them. A named part (an attachment) goes straight into a new file in the
// directory it is extracted to, under a passing name until it is taken; an unnamed part's text
// is kept up to a ceiling in a private spool file. Only the spool's own position and the part
// being taken are ever in memory, whatever the number or size of the parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mime/part_sink.h"

// One part taken back from the spool.
struct MessagePart {
    std::string name;  // file name from the part's header block ("" when none; untrusted)
    std::string type;  // content type in force when the part was closed
    std::string file;  // a named part: the file holding its bytes ("" when they were not kept)
    std::string text;  // an unnamed part: its bytes, up to the ceiling
    bool cut = false;  // an unnamed part longer than the ceiling: the rest was not kept
};

// A part is named (an attachment) when its name holds something before a 0 byte it may hold.
inline bool has_part_name(std::string_view name) { return !name.empty() && name[0] != '\0'; }

// Prepares the directory named parts are extracted to. Results: true and its path; false when
// it is refused.
using PartDirectory = std::function<bool(std::string& path)>;

class PartSpool : public PartSink {
public:
    PartSpool() = default;
    ~PartSpool() override;
    PartSpool(const PartSpool&) = delete;
    PartSpool& operator=(const PartSpool&) = delete;

    // Drops every part not taken (their files are removed) and starts a message. Named parts go
    // into the directory `directory` prepares when the first one comes (none: their bytes are
    // not kept); an unnamed part keeps `ceiling` bytes at most.
    void start(PartDirectory directory, std::size_t ceiling);

    void part_bytes(const std::string& name, const std::string& type,
                    std::string_view bytes) override;
    void part_end(const std::string& name, const std::string& type) override;

    // Parts not yet taken.
    std::int64_t count() const { return count_; }
    // Takes the next part in the order they ended; none when no part is left. The file of a
    // named part then belongs to the caller.
    std::optional<MessagePart> take();
    // The directory of the named parts ("" until one came or when it was refused), and whether
    // it was refused.
    const std::string& directory() const { return directory_; }
    bool directory_refused() const { return refused_; }

private:
    bool begin_part(const std::string& name);
    bool open_spool();
    void drop_all();

    PartDirectory prepare_;
    std::size_t ceiling_ = 0;
    std::string directory_;
    bool prepared_ = false;
    bool refused_ = false;

    bool part_open_ = false;    // bytes of a part came and its end did not yet
    std::string part_file_;     // the open named part's file
    std::ofstream part_out_;
    std::size_t part_kept_ = 0;  // bytes of the open unnamed part in the spool
    bool part_cut_ = false;

    std::string spool_path_;  // "" until the first part
    std::fstream spool_;
    std::int64_t count_ = 0;
    bool reading_ = false;  // parts are being taken back
};
