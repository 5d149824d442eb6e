// Secret: a password or a command line that carries one. Its bytes are overwritten before the
// memory is given back (on destruction, assignment and clear), and it is never copied by
// accident: copies are explicit through reveal().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Overwrites `size` bytes at `data` with zeros, in a way the compiler does not drop as a store
// that nothing reads.
inline void wipe_bytes(void* data, std::size_t size) {
    volatile unsigned char* at = static_cast<unsigned char*>(data);
    for (std::size_t index = 0; index < size; ++index) at[index] = 0;
}

class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view value) : value_(value) {}
    ~Secret() { wipe(); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    // A move copies and wipes the source: a short string's bytes would stay in it otherwise.
    Secret(Secret&& other) : value_(other.value_) { other.clear(); }
    Secret& operator=(Secret&& other) {
        if (this != &other) {
            assign(other.value_);
            other.clear();
        }
        return *this;
    }

    void assign(std::string_view value) {
        wipe();
        value_.assign(value);
    }
    // Appends bytes; growing the storage never leaves an unwiped copy behind.
    void append(std::string_view bytes) {
        if (value_.size() + bytes.size() > value_.capacity()) {
            std::string grown;
            grown.reserve((value_.size() + bytes.size()) * 2);
            grown.append(value_);
            wipe();
            value_.swap(grown);
        }
        value_.append(bytes);
    }
    void clear() {
        wipe();
        value_.clear();
    }

    bool empty() const { return value_.empty(); }
    std::size_t size() const { return value_.size(); }
    std::string_view reveal() const { return value_; }

private:
    void wipe() { wipe_bytes(value_.data(), value_.size()); }

    std::string value_;
};
