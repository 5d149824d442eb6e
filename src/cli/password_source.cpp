/*
 * Picks one source for the run's password and stores the result in options.password. take_password
 * lets choose_password_source name the winner and reads only that one, so a password file that is
 * refused stops the run and never falls back to the environment variable. Only the file goes
 * through first_line; an argument or environment value is used whole.
 */
#include "cli/password_source.h"

#include <vector>

#include "core/secret.h"
#include "platform/files.h"
#include "platform/private_files.h"

namespace {

// Bytes of a password file read: a password, or a bearer token, is far shorter.
constexpr std::size_t kPasswordFileLimit = 64 * 1024;

// The default case also takes in `read`, so call this only after a read that failed.
std::string refusal(const std::string& file, platform::SecretFileStatus status) {
    const std::string start = "Refused: the password file " + file;
    switch (status) {
    case platform::SecretFileStatus::open_to_others: return start + " can be read by other users";
    case platform::SecretFileStatus::not_regular: return start + " is not a regular file";
    default: return start + " cannot be read";
    }
}

}  // namespace

PasswordSource choose_password_source(std::string_view argument, std::string_view file,
                                      const char* environment) {
    if (!argument.empty()) return PasswordSource::argument;
    if (!file.empty()) return PasswordSource::file;
    if (environment != nullptr && *environment != '\0') return PasswordSource::environment;
    return PasswordSource::none;
}

std::string_view first_line(std::string_view text) {
    // "abc\r\n" gives "abc", but "abc\r" has no LF and keeps its CR.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return text;
    text = text.substr(0, end);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return text;
}

std::string take_password(RunOptions& options) {
    const char* environment = platform::get_environment(kPasswordVariable);
    switch (choose_password_source(options.password, options.password_file, environment)) {
    case PasswordSource::argument:
    case PasswordSource::none:
        return "";
    case PasswordSource::environment:
        // Not null here: the environment is chosen only when it holds at least one character.
        options.password = environment;
        return "";
    case PasswordSource::file:
        break;
    }
    std::vector<char> buffer(kPasswordFileLimit);
    std::size_t length = 0;
    const platform::SecretFileStatus status = platform::read_secret_file(
        options.password_file.c_str(), buffer.data(), buffer.size(), length);
    // first_line returns a view into the buffer, so the password has to be taken before the wipe
    // below.
    if (status == platform::SecretFileStatus::read)
        options.password = first_line(std::string_view(buffer.data(), length));
    // The file's bytes do not outlive the buffer they were read into.
    wipe_bytes(buffer.data(), buffer.size());
    return status == platform::SecretFileStatus::read ? "" : refusal(options.password_file, status);
}
