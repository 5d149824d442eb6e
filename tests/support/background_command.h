// A command left running beside a test (for example a loop that keeps changing a directory
// while the program runs). It gets a process group of its own, so that stopping it also ends
// whatever it started; it is stopped at the latest when the object goes.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class BackgroundCommand {
public:
    // Starts `argv` (argv[0] looked up on PATH) with no standard input.
    explicit BackgroundCommand(const std::vector<std::string>& argv);
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;

    // True while the command has not ended on its own (it is not reaped).
    bool running() const;
    // Waits for the command to end by itself. Results: its exit code (128 + the signal when a
    // signal ended it).
    int wait();
    // Kills the whole process group and waits for the command. Results: true when the command
    // was still running until this call (it did not end early); false after an early end.
    bool stop();

private:
    int pid_ = -1;
};

}  // namespace testing_support
