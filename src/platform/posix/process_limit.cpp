#include "platform/process_limit.h"

#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/temp_paths.h"

namespace platform {

namespace {

// The line of the limit, kept where the signal handler can reach it without allocating.
constexpr std::size_t kMaxLine = 255;
char g_line[kMaxLine];
std::size_t g_line_length = 0;

extern "C" void on_time_limit(int) {
    // Only calls that are safe in a signal handler: the stream buffers cannot be flushed here.
    const char* data = g_line;
    std::size_t left = g_line_length;
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    remove_tracked_temp_paths();
    ::_exit(1);
}

}  // namespace

void end_process_after(std::int64_t milliseconds, std::string_view line) {
    g_line_length = std::min(line.size(), kMaxLine);
    std::memcpy(g_line, line.data(), g_line_length);

    struct sigaction action {};
    action.sa_handler = on_time_limit;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);

    const std::int64_t left = std::max<std::int64_t>(1, milliseconds - milliseconds_since_start());
    itimerval timer {};
    timer.it_value.tv_sec = static_cast<time_t>(left / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>((left % 1000) * 1000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace platform
