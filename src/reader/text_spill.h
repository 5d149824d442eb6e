// TextSpill: the text of a message beyond its ceiling, kept in a private temporary file while
// the message is saved whole, so a message of any size goes to its file without being held.
#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

#include "mime/part_sink.h"

class TextSpill : public TextSink {
public:
    TextSpill() = default;
    ~TextSpill() override;
    TextSpill(const TextSpill&) = delete;
    TextSpill& operator=(const TextSpill&) = delete;

    // Forgets the text of the last message.
    void clear();
    void text_bytes(std::string_view bytes) override;
    // Copies every byte given since the last clear() to `out`. Results: false when the spill
    // could not be written or read back whole (the text is then not whole either).
    bool copy_to(std::ostream& out);

private:
    std::string path_;  // "" until the first bytes
    std::fstream file_;
    bool failed_ = false;
};
