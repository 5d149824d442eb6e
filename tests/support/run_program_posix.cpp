// The POSIX part of the program runner: fork and exec, pipes watched with poll.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testing_support {

// The environment of a run: the tester's own without ZENMAR_PASSWORD (a password of the tester's
// never reaches a run; a test sets it), without the names of run.unset_env and run.env, then
// run.env.
std::vector<std::string> environment_of(const ProgramRun& run) {
    // The "=" has to follow the name directly, so "HOME" matches "HOME=/x" but not "HOMEPAGE=1".
    // The size test comes first and keeps the index inside the entry.
    const auto named = [](const std::string& entry, const std::string& name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
    };
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool dropped = named(entry, "ZENMAR_PASSWORD");
        for (const auto& name : run.unset_env) dropped = dropped || named(entry, name);
        for (const auto& [name, value] : run.env) dropped = dropped || named(entry, name);
        if (!dropped) entries.push_back(entry);
    }
    // Added after the removals, so a name that is in both unset_env and env ends up set, and
    // ZENMAR_PASSWORD reaches the program only from here.
    for (const auto& [name, value] : run.env) entries.push_back(name + "=" + value);
    return entries;
}

// Starts the program with three pipes and serves them in one poll loop until standard output ends,
// then reads the rest of standard error and reaps the child. SIGPIPE is ignored for the whole test
// process, so writing to a program that has stopped reading gives an error instead of ending the
// tests.
ProgramResult run_zenmar(const ProgramRun& run) {
    ::signal(SIGPIPE, SIG_IGN);
    const auto started = std::chrono::steady_clock::now();
    // Everything the child needs is made before the fork: the child of a process with threads
    // (a scripted server) may not allocate, since another thread may hold the allocator's lock.
    std::vector<std::string> copies = run.run_as;
    // With run_as {"setpriv", "X"} the list becomes setpriv, X, the program, its arguments;
    // argv[0] is then setpriv, which is looked up on PATH.
    copies.push_back(ZENMAR_BINARY);
    copies.insert(copies.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = environment_of(run);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(in_pipe[0]); ::close(in_pipe[1]);
        ::close(out_pipe[0]); ::close(out_pipe[1]);
        ::close(err_pipe[0]); ::close(err_pipe[1]);
        // Done after the pipes are in place, so descriptor 0 is really closed and not just at its
        // end.
        if (run.close_stdin) ::close(0);
        if (!run.cwd.empty() && ::chdir(run.cwd.c_str()) != 0) ::_exit(127);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    bool in_open = true;
    // With no input the pipe is closed at once, and a program that reads standard input sees its
    // end instead of waiting.
    if (run.input.empty()) { ::close(in_pipe[1]); in_open = false; }
    ProgramResult result;
    char buffer[65536];
    bool err_open = true;
    for (;;) {
        // poll skips a negative descriptor, so a closed stream keeps its place in the array and
        // the indexes below stay valid.
        struct pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {in_open ? in_pipe[1] : -1, POLLOUT, 0},
                                {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (in_open && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // The pipe does not block, so a large input goes out in pieces between reads. A
            // blocking write could wait for a program that itself waits for its output to be read.
            ssize_t n = ::write(in_pipe[1], run.input.data() + written, run.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            // An error such as EPIPE means the program reads no more; counting the input as fully
            // written closes the pipe below without failing the run.
            if (n < 0 && errno != EAGAIN && errno != EINTR) written = run.input.size();
            if (written >= run.input.size()) { ::close(in_pipe[1]); in_open = false; }
        }
        if (err_open && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
            if (n > 0) result.err.append(buffer, static_cast<std::size_t>(n));
            else if (!(n < 0 && errno == EINTR)) err_open = false;
            // Standard error is served first and the loop polls again, so a program that fills
            // both pipes does not get stuck.
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
            if (n > 0) { result.out.append(buffer, static_cast<std::size_t>(n)); continue; }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
    }
    // Closed before the wait below, since the program may still be reading its input after closing
    // its output.
    if (in_open) ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    // What the program wrote to standard error after standard output closed.
    while (err_open) {
        ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
        if (n > 0) result.err.append(buffer, static_cast<std::size_t>(n));
        else if (!(n < 0 && errno == EINTR)) err_open = false;
    }
    ::close(err_pipe[0]);
    int status = 0;
    // wait4 reports the usage of this one child, so earlier runs of the same test process do not
    // count towards the peak.
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.peak_rss_kb = usage.ru_maxrss;
    // A program ended by SIGKILL (9) gives 137, as in a shell; 127 can mean that it could not be
    // started.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TempDir::TempDir() {
    // A writable array and not a pointer to a literal, because mkdtemp replaces the six X in
    // place. It creates the directory for the owner alone.
    char name[] = "/tmp/zenmar-test-XXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = name;
}

}  // namespace testing_support
