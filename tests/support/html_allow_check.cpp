/*
 * Parses the HTML with Gumbo and walks the tree with a stack of pending nodes, collecting one line
 * of text per fault. Each element is judged by the sanitiser's own rule functions, first its tag
 * and then its attributes. Children are taken last first, so the faults do not come in document
 * order.
 */
#include "support/html_allow_check.h"

#include <gumbo.h>

#include "web/html_allow_list.h"

namespace testing_support {
namespace {

using Faults = std::vector<std::string>;

// A missing attribute and an empty one both give "", so the checks for rel and target below treat
// them alike.
std::string value_of(const GumboElement& element, const char* name) {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? attribute->value : "";
}

void check_attributes(const GumboElement& element, std::string_view tag, Faults& faults) {
    // An <a> without href is no link: its rel and target get no special treatment and are judged
    // by the general list.
    const bool link = tag == "a" && gumbo_get_attribute(&element.attributes, "href");
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        const std::string name = attribute->name;
        const std::string value = attribute->value;
        // The general answer comes first and the special cases replace it. An href or src passes
        // only if the sanitiser's function returns it unchanged, so a value it would still alter
        // is a fault.
        bool allowed = is_allowed_attribute(name);
        if (tag == "a" && name == "href") allowed = link_target(value) == value;
        if (link && name == "rel") allowed = value == "noopener noreferrer";
        if (link && name == "target") allowed = value == "_blank";
        if (tag == "img" && name == "src") allowed = inline_image_source(value) == value;
        if (!allowed) faults.push_back("<" + std::string(tag) + "> " + name + "=\"" + value + "\"");
    }
    if (link && value_of(element, "rel").empty()) faults.push_back("<a href> without rel");
    if (link && value_of(element, "target").empty()) faults.push_back("<a href> without target");
}

void check_element(const GumboNode& node, Faults& faults) {
    const GumboElement& element = node.v.element;
    const std::string tag = gumbo_normalized_tagname(element.tag);
    // The parser adds html, head and body even to a fragment. A head with children is not excused,
    // because its content came from the input.
    const bool added = tag == "html" || tag == "body" || (tag == "head" && element.children.length == 0);
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML)
        faults.push_back("foreign element <" + tag + ">");
    else if (!added && element_rule(tag) != ElementRule::keep)
        faults.push_back("element <" + (tag.empty() ? std::string("unknown") : tag) + ">");
    check_attributes(element, tag, faults);
}

}  // namespace

std::vector<std::string> allow_list_faults(std::string_view html) {
    Faults faults;
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are not recorded: broken markup is no fault here, only what the parser makes of
    // it.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
    std::vector<const GumboNode*> pending{output->root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type == GUMBO_NODE_COMMENT) faults.push_back("comment");
        if (node->type == GUMBO_NODE_TEMPLATE) faults.push_back("template");
        // Text has nothing to check. A template is reported above but not entered, as its node
        // type is not that of an element.
        if (node->type != GUMBO_NODE_ELEMENT) continue;
        check_element(*node, faults);
        const GumboVector& children = node->v.element.children;
        for (unsigned int i = 0; i < children.length; ++i)
            pending.push_back(static_cast<const GumboNode*>(children.data[i]));
    }
    // The fault lines are copies, so they outlive the tree freed here.
    gumbo_destroy_output(&options, output);
    return faults;
}

}  // namespace testing_support
