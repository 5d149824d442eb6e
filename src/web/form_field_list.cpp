/*
 * Keeps each form entry as one whole string, splits it only on lookup, and adds at the front so
 * that the first match is the newest.
 */
#include "web/form_field_list.h"

#include <new>
#include <stdexcept>

#include "core/ascii_case.h"

int FormFieldList::add(std::string_view entry) {
    try {
        entries_.emplace_front(entry);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    return 1;
}

std::optional<std::string_view> FormFieldList::find(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    for (const std::string& entry : entries_) {
        std::string_view text = entry;
        std::size_t equals = text.find('=');
        std::string_view entry_name = text.substr(0, equals);
        if (!equals_ignoring_case(entry_name, name)) continue;
        if (equals == std::string_view::npos) return std::string_view{};
        // The view points into the stored entry, so it must not outlive the list.
        return text.substr(equals + 1);
    }
    return std::nullopt;
}
