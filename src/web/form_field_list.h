// FormFieldList: the name=value entries of an uploaded multipart form, newest first.
// Entries stay until the list goes; the reader fills it once, the field mapping reads it.
#pragma once

#include <forward_list>
#include <optional>
#include <string>
#include <string_view>

class FormFieldList {
public:
    // Stores a copy of `entry` ("name=value") at the head of the list.
    // Results: 1 stored, 0 when the copy could not be made.
    int add(std::string_view entry);

    // The value of the newest entry whose name (its text up to the first '=') equals `name`,
    // letter case not regarded. An entry that begins with '=' has no name and is never found;
    // an entry without '=' has an empty value. Results: the value, or none.
    std::optional<std::string_view> find(std::string_view name) const;

    bool empty() const { return entries_.empty(); }

private:
    std::forward_list<std::string> entries_;
};
