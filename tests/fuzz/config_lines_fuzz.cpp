// libFuzzer target of the configuration file zenmar.txt, read for every web request: any bytes
// as the file, read both for the pages' look and for the site's settings. No line holds more
// than the longest line, and every served host comes from a line of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "web/config_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    RunOptions options;
    std::istringstream look(file);
    read_config_lines(options, look);
    if (options.host.size() > kMaxConfigLine || options.look.title.size() > kMaxConfigLine) std::abort();

    SiteSettings site;
    std::istringstream settings(file);
    read_site_lines(site, settings);
    std::size_t lines = 1;
    for (char c : file) lines += c == '\n' ? 1 : 0;
    if (site.hosts.size() > lines + size / kMaxConfigLine) std::abort();
    for (const std::string& host : site.hosts)
        if (host.size() > kMaxConfigLine || host.find('\0') != std::string::npos) std::abort();
    return 0;
}
