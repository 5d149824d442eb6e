// Times html_escape on a 10 MB text full of characters it must escape, and checks the result.
#include "core/text_helpers.h"

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

int main() {
    const std::string piece = "<td class=\"from\">Tom & Jerry's mail</td>\n";
    const std::string escaped_piece =
        "&lt;td class=&quot;from&quot;&gt;Tom &amp; Jerry's mail&lt;/td&gt;\n";
    // The loop below stops at the first size that reaches this, so the text overshoots by less
    // than one piece, which the reserve allows for.
    const std::size_t target = 10u * 1024u * 1024u;
    std::string text;
    text.reserve(target + piece.size());
    std::size_t pieces = 0;
    while (text.size() < target) {
        text += piece;
        ++pieces;
    }
    const std::string& input = text;

    const auto start = std::chrono::steady_clock::now();
    // Building the text and checking the result stay outside the two clock readings.
    const std::string output = html_escape(input);
    const auto stop = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(stop - start).count();

    // The size is checked first, so no memcmp below can read past the end of the output.
    bool same = output.size() == pieces * escaped_piece.size();
    for (std::size_t i = 0; same && i < pieces; ++i) {
        same = std::memcmp(output.data() + i * escaped_piece.size(), escaped_piece.data(),
                           escaped_piece.size()) == 0;
    }
    std::cout << "html_escape: " << input.size() << " bytes in, " << output.size()
              << " bytes out, " << ms << " ms" << std::endl;
    std::cout << (same ? "output ok" : "output WRONG") << std::endl;
    // The exit code tells a script of a wrong result; a slow run still returns 0.
    return same ? 0 : 1;
}
