// PartSpool: the parts of the message being retrieved, kept out of memory until the reader
// shows or saves them. A named part (an attachment) goes straight into a new file in the
// directory it is extracted to, under a passing name until it is taken; an unnamed part's text
// is kept up to a ceiling in a private spool file. The directory is opened once, when the first
// named part comes, and every file is made, named and removed through that handle, never by path. Only the spool's own position and the part
// being taken are ever in memory, whatever the number or size of the parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "mime/part_sink.h"
#include "platform/directory_handle.h"

// One part taken back from the spool.
struct MessagePart {
    std::string name;  // file name from the part's header block ("" when none; untrusted)
    std::string type;  // content type in force when the part was closed
    std::string file;  // a named part: the entry of the part directory holding its bytes ("" when
                       // they were not kept)
    std::string text;  // an unnamed part: its bytes, up to the ceiling
    bool cut = false;  // an unnamed part longer than the ceiling: the rest was not kept
};

// A part is named (an attachment) when its name holds something before a 0 byte it may hold.
inline bool has_part_name(std::string_view name) { return !name.empty() && name[0] != '\0'; }

// The directory named parts are extracted to, or the line that refuses it.
struct PartPlace {
    platform::DirectoryHandle directory;  // unopened: the parts' bytes are not kept
    std::string refusal;                  // not empty: the directory was refused with this line
    bool private_files = true;            // files of mode 0600, else the user's usual mode
};

// Opens the directory named parts are extracted to.
using PartDirectory = std::function<PartPlace()>;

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
    // named part then belongs to the caller: it goes by place() or discard(). With `text_out`,
    // an unnamed part's text is copied there instead of into the part.
    std::optional<MessagePart> take(std::ostream* text_out = nullptr);
    // Gives the file of a taken part the name `name` in the part directory, or, when an entry
    // of that name exists (a link included), the first free one of "STEM-1.EXT", "STEM-2.EXT"
    // and so on: nothing there is ever replaced. Results: the name given; none when the part has
    // no file or it cannot be named (the file is then removed).
    std::optional<std::string> place(const MessagePart& part, std::string_view name);
    // Removes the file of a taken part.
    void discard(const MessagePart& part);
    // The line that refused the part directory; "" when none was refused.
    const std::string& refusal() const { return place_.refusal; }

private:
    bool begin_part(const std::string& name);
    bool open_spool();
    void drop_all();

    PartDirectory prepare_;
    std::size_t ceiling_ = 0;
    PartPlace place_;
    bool prepared_ = false;

    bool part_open_ = false;    // bytes of a part came and its end did not yet
    platform::NewFile part_file_;  // the open named part's file
    std::size_t part_kept_ = 0;  // bytes of the open unnamed part in the spool
    bool part_cut_ = false;

    std::string spool_path_;  // "" until the first part
    std::fstream spool_;
    std::int64_t count_ = 0;
    bool reading_ = false;  // parts are being taken back
};
