/*
 * Forks a child that leads its own process group, reads from /dev/null and becomes the command, or
 * exits with 127 if it cannot be started. The child's pid is the only state: it is positive until
 * wait() or stop() reaps the child, then -1, so a number the system may reuse is never signalled.
 * running() only peeks and leaves the child to be reaped.
 */
#include "background_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testing_support {

BackgroundCommand::BackgroundCommand(const std::vector<std::string>& argv) {
    std::vector<std::string> copies = argv;
    std::vector<char*> args;
    for (auto& a : copies) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // Set on both sides, so the group exists whichever of the two runs first.
    ::setpgid(pid, pid);
    pid_ = pid;
}

BackgroundCommand::~BackgroundCommand() { stop(); }

bool BackgroundCommand::running() const {
    if (pid_ <= 0) return false;
    siginfo_t info {};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int BackgroundCommand::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BackgroundCommand::stop() {
    if (pid_ <= 0) return false;
    // Asked before the kill, since afterwards an early end could not be told from this one. An
    // ended child keeps its pid until it is reaped, so the group can still be addressed.
    const bool was_running = running();
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
    return was_running;
}

}  // namespace testing_support
