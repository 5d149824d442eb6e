#include "web/html_allow_list.h"

#include <array>

#include "core/ascii_case.h"

namespace {

// Elements of text and layout: kept with the attributes below.
constexpr std::array kKeptElements = {
    "a",       "abbr",   "address", "b",        "big",   "blockquote", "br",    "caption",
    "center",  "cite",   "code",    "col",      "colgroup", "dd",      "del",   "div",
    "dl",      "dt",     "em",      "font",     "h1",    "h2",         "h3",    "h4",
    "h5",      "h6",     "hr",      "i",        "img",   "ins",        "li",    "ol",
    "p",       "pre",    "q",       "s",        "small", "span",       "strike", "strong",
    "sub",     "sup",    "table",   "tbody",    "td",    "tfoot",      "th",    "thead",
    "tr",      "tt",     "u",       "ul",
};

// Elements that run code, load or embed other documents, change the page's address base or
// refresh, take input or carry text that is not meant to be read (head, title, style): gone
// together with everything inside them. A form itself is unwrapped, its controls dropped.
constexpr std::array kDroppedElements = {
    "applet", "base",     "button",   "embed",    "frame",  "frameset", "head",   "iframe",
    "input",  "link",     "math",     "meta",     "noembed", "noframes", "noscript", "object",
    "option", "optgroup", "select",   "script",   "style",  "svg",      "template", "textarea",
    "title",  "datalist", "keygen",   "param",
};

constexpr std::array kAllowedAttributes = {
    "align", "alt",   "bgcolor", "border", "cellpadding", "cellspacing", "color",  "colspan",
    "dir",   "face",  "height",  "lang",   "rowspan",     "size",        "title",  "valign",
    "width",
};

template <std::size_t N>
bool listed(const std::array<const char*, N>& table, std::string_view name) {
    for (const char* entry : table)
        if (name == entry) return true;
    return false;
}

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

// The scheme of a cleaned address, lower case: the text before the first ':' when no '/', '?'
// or '#' comes earlier; "" for a relative address.
std::string scheme_of(std::string_view address) {
    const std::size_t end = address.find_first_of(":/?#");
    if (end == std::string_view::npos || address[end] != ':') return "";
    std::string scheme;
    for (char c : address.substr(0, end)) scheme += ascii_lower(c);
    return scheme;
}

}  // namespace

ElementRule element_rule(std::string_view name) {
    if (listed(kKeptElements, name)) return ElementRule::keep;
    if (listed(kDroppedElements, name)) return ElementRule::drop;
    return ElementRule::unwrap;
}

bool is_allowed_attribute(std::string_view name) { return listed(kAllowedAttributes, name); }

std::string cleaned_address(std::string_view address) {
    while (!address.empty() && is_blank_or_control(address.front())) address.remove_prefix(1);
    while (!address.empty() && is_blank_or_control(address.back())) address.remove_suffix(1);
    std::string cleaned;
    for (char c : address)
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    return cleaned;
}

std::optional<std::string> link_target(std::string_view href) {
    std::string address = cleaned_address(href);
    const std::string scheme = scheme_of(address);
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return address;
    return std::nullopt;
}

std::optional<std::string> inline_image_source(std::string_view src) {
    std::string address = cleaned_address(src);
    for (std::string_view type : {"png", "gif", "jpeg", "webp"}) {
        const std::string prefix = "data:image/" + std::string(type);
        if (!starts_with_ignoring_case(address, prefix) || address.size() == prefix.size()) continue;
        const char next = address[prefix.size()];
        if (next == ';' || next == ',') return address;
    }
    return std::nullopt;
}

bool is_remote_address(std::string_view address) {
    if (address.starts_with("//")) return true;  // the page's own scheme, another host
    const std::string scheme = scheme_of(address);
    return scheme == "http" || scheme == "https";
}
