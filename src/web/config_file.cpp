/*
 * Opens zenmar.txt anew on each call and hands the stream to one of two line readers; when the
 * file cannot be opened, the settings keep their defaults.
 */
#include "web/config_file.h"

#include <fstream>

#include "platform/file_streams.h"

#include "web/config_lines.h"

namespace {

// Read from the working directory the web server gives the program (its script directory).
constexpr char kConfigFileName[] = "zenmar.txt";

}  // namespace

void read_config_file(RunOptions& options) {
    std::ifstream in = platform::open_input_stream(kConfigFileName);
    if (!in) return;
    read_config_lines(options, in);
}

std::uint64_t configured_upload_limit() {
    // A throwaway RunOptions takes the host and look, so the request's own settings stay
    // untouched.
    RunOptions file_settings;
    read_config_file(file_settings);
    return file_settings.upload_limit;
}

SiteSettings read_site_settings() {
    SiteSettings site;
    if (std::ifstream in = platform::open_input_stream(kConfigFileName); in) read_site_lines(site, in);
    if (site.hosts.empty()) site.hosts.emplace_back("localhost");
    return site;
}
