#include "web/html_sanitiser.h"

#include <gumbo.h>

#include <memory>
#include <vector>

#include "core/ascii_case.h"
#include "core/text_helpers.h"
#include "web/html_allow_list.h"
#include "web/mail_text_encoding.h"

namespace {

const GumboOptions& parse_options() {
    static const GumboOptions options = [] {
        GumboOptions o = kGumboDefaultOptions;
        o.max_errors = 0;  // no error list: each error would keep a copy of the open elements
        return o;
    }();
    return options;
}

struct OutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&parse_options(), output); }
};
using ParsedPage = std::unique_ptr<GumboOutput, OutputDeleter>;

std::string page_text(std::string_view text) {
    return with_character_references(html_escape(text));
}

std::string_view tag_name(const GumboElement& element) {
    return gumbo_normalized_tagname(element.tag);
}

bool is_void(std::string_view name) {
    return name == "br" || name == "hr" || name == "img" || name == "col";
}

const char* attribute_value(const GumboElement& element, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : nullptr;
}

void write_attribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    out += page_text(value);
    out += '"';
}

void write_allowed_attributes(std::string& out, const GumboElement& element) {
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        if (is_allowed_attribute(attribute->name))
            write_attribute(out, attribute->name, attribute->value);
    }
}

// A picture: kept when the mail carries it; a placeholder when it is on another server; its
// alternative text when there is nothing to show (a part of the mail by content id, a relative
// address, no address).
void write_image(std::string& out, const GumboElement& element) {
    const char* src = attribute_value(element, "src");
    const char* alt = attribute_value(element, "alt");
    const std::string_view alt_text = alt ? alt : "";
    if (const auto inline_source = src ? inline_image_source(src) : std::nullopt) {
        out += "<img";
        write_attribute(out, "src", *inline_source);
        write_allowed_attributes(out, element);
        out += '>';
    } else if (src && is_remote_address(cleaned_address(src))) {
        out += kBlockedImage;
        if (!alt_text.empty()) out += ": " + page_text(alt_text);
        out += ']';
    } else {
        out += page_text(alt_text);
    }
}

void write_start_tag(std::string& out, const GumboElement& element, std::string_view name) {
    out += '<';
    out += name;
    write_allowed_attributes(out, element);
    if (name == "a") {
        const char* href = attribute_value(element, "href");
        if (const auto target = href ? link_target(href) : std::nullopt) {
            write_attribute(out, "href", *target);
            out += " rel=\"noopener noreferrer\" target=\"_blank\"";
        }
    }
    out += '>';
}

const GumboVector& children_of(const GumboNode& node) {
    return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

// A browser drops a line break right after <pre>; the mail's own first line break must then be
// written twice to stay.
bool starts_with_line_break(const GumboNode& node) {
    const GumboVector& children = children_of(node);
    if (children.length == 0) return false;
    const auto* first = static_cast<const GumboNode*>(children.data[0]);
    return (first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE) &&
           first->v.text.text[0] == '\n';
}

struct Frame {
    const GumboNode* node;
    unsigned int next_child;
    bool end_tag;  // the element was written and is closed when its children are done
};

// Writes the start of an element and says whether its children follow (pushed on `stack`).
void enter_element(std::string& out, const GumboNode& node, std::vector<Frame>& stack) {
    const GumboElement& element = node.v.element;
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return;
    const std::string_view name = tag_name(element);
    switch (element_rule(name)) {
    case ElementRule::drop: return;
    case ElementRule::unwrap: stack.push_back({&node, 0, false}); return;
    case ElementRule::keep: break;
    }
    if (name == "img") return write_image(out, element);
    write_start_tag(out, element, name);
    if (name == "pre" && starts_with_line_break(node)) out += '\n';
    if (!is_void(name)) stack.push_back({&node, 0, true});
}

// The kept part of the tree below `root`, walked without recursion: a mail may nest elements
// as deep as it likes.
std::string serialise(const GumboNode& root) {
    std::string out;
    std::vector<Frame> stack{{&root, 0, false}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const GumboVector& children = children_of(*top.node);
        if (top.next_child == children.length) {
            if (top.end_tag) out += "</" + std::string(tag_name(top.node->v.element)) + ">";
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(children.data[top.next_child++]);
        if (child->type == GUMBO_NODE_ELEMENT)
            enter_element(out, *child, stack);
        else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
            out += page_text(child->v.text.text);
    }
    return out;
}

std::size_t tag_count(std::string_view html) {
    std::size_t count = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        const char next = at + 1 < html.size() ? ascii_lower(html[at + 1]) : '\0';
        if (next >= 'a' && next <= 'z') ++count;
    }
    return count;
}

}  // namespace

std::string sanitise_html(std::string_view mail_html) {
    const std::string text = as_utf8(mail_html);
    if (tag_count(text) > kMaxSanitisedTags) return "<pre>" + page_text(text) + "</pre>";
    const ParsedPage page(gumbo_parse_with_options(&parse_options(), text.data(), text.size()));
    return serialise(*page->document);
}
