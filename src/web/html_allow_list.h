// What the sanitiser lets through of an HTML mail: the elements it keeps, unwraps or drops, the
// attributes a kept element may carry, and the link and image addresses it accepts. The
// sanitiser and the checks of its output read the same tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ElementRule {
    keep,    // the element and its children
    unwrap,  // the children alone
    drop,    // neither the element nor anything inside it
};

// The rule for an HTML element by its lower-case name; any name not in the tables (an unknown
// or custom element, "" for one the parser does not know) is unwrapped.
ElementRule element_rule(std::string_view name);

// True when a kept element may carry the attribute `name` (lower case) with a value of the
// page's own choice: presentation and text attributes only. "href" and "src" are not among
// them; their values pass through link_target and inline_image_source.
bool is_allowed_attribute(std::string_view name);

// The address as a browser takes it: without leading and trailing blanks and control bytes, and
// without tabs and line breaks anywhere.
std::string cleaned_address(std::string_view address);

// The cleaned address of a link when its scheme is http, https or mailto (letter case aside);
// nothing for any other scheme and for a relative address.
std::optional<std::string> link_target(std::string_view href);

// The cleaned address of an image when it carries the picture itself (a data: address of a PNG,
// GIF, JPEG or WebP image); nothing otherwise.
std::optional<std::string> inline_image_source(std::string_view src);

// True when the cleaned address is an http or https one, or starts with "//" (another host by
// the page's own scheme): an image the sender's server would learn was looked at.
bool is_remote_address(std::string_view address);
