/*
 * Gives the program its arguments, terminal checks and ways to redirect or bypass buffered output.
 * The calls that set binary mode are empty because POSIX streams make no difference between text
 * and binary.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

void set_stdin_binary() {}
void set_stdout_binary() {}
void prepare_standard_streams() {}

std::vector<std::string> program_arguments(int argc, const char* const argv[]) {
    std::vector<std::string> words;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) words.emplace_back(argv[i]);
    return words;
}

const char* end_of_input_keys() { return "Ctrl-D"; }

int redirect_stdout_append(const char* path, std::string* why) {
    // Text still in the buffer belongs to the old target, so it is flushed before descriptor 1
    // changes.
    std::fflush(stdout);
    int fd = path != nullptr ? ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    if (fd < 0) {
        if (why != nullptr) *why = path != nullptr ? std::strerror(errno) : "no file name";
        ::close(STDOUT_FILENO);
        return 0;
    }
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    return 1;
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

void write_stdout_direct(const char* data, std::size_t length) {
    std::fflush(stdout);  // keep the order of what went through the buffered stream before
    while (length > 0) {
        // One write may take only part: 4096 of 10000 bytes taken leaves 5904 for the next round.
        ssize_t n = ::write(STDOUT_FILENO, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

}  // namespace platform
