// PartSink: where a message decoder hands the parts of a multipart body as it decodes them, so
// a part of any size never has to be held whole.
#pragma once

#include <string>
#include <string_view>

class PartSink {
public:
    virtual ~PartSink() = default;
    // The next bytes of the open part. `name` (from its header block, "" when none; untrusted)
    // and `type` (the content type in force) stay the same for every call of one part.
    virtual void part_bytes(const std::string& name, const std::string& type,
                            std::string_view bytes) = 0;
    // The open part ends; it may have had no bytes at all.
    virtual void part_end(const std::string& name, const std::string& type) = 0;
};

// Where a message decoder hands the text beyond its ceiling when the text is wanted whole (a
// message saved to a file), instead of dropping it.
class TextSink {
public:
    virtual ~TextSink() = default;
    // The next bytes of the text, following those already given.
    virtual void text_bytes(std::string_view bytes) = 0;
};
