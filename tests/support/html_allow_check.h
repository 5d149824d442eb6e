// A check of sanitised HTML against the allow-list, by parsing it again as a browser would: the
// unit tests and the fuzz target of the sanitiser both use it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// What the parsed `html` holds that the allow-list does not let through, one line each ("" when
// nothing): an element that is not kept (the html, head and body the parser adds aside, with an
// empty head), an element outside the HTML namespace, a comment, an attribute that is not
// allowed, an href that is not an accepted link target or lacks rel="noopener noreferrer" and
// target="_blank", an img src that is not a picture carried inline.
std::vector<std::string> allow_list_faults(std::string_view html);

}  // namespace testing_support
