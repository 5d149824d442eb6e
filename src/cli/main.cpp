/*
 * Prepares the standard streams, then runs the program on the arguments the platform layer
 * supplies.
 */
#include <string>
#include <vector>

#include "cli/program.h"
#include "platform/console.h"

int main(int argc, char* argv[]) {
    platform::prepare_standard_streams();
    // Must outlive args, which points into these strings.
    const std::vector<std::string> words = platform::program_arguments(argc, argv);
    std::vector<const char*> args;
    args.reserve(words.size() + 1);
    for (const std::string& word : words) args.push_back(word.c_str());
    args.push_back(nullptr);
    return run_program(static_cast<int>(words.size()), args.data());
}
