#pragma once

// Running the `git` program for the few operations that need it. No shell is involved:
// every argument is one item of the argument vector, so messages and branch names need
// no quoting. The child runs in the repository, reads end of file on standard input and
// never prompts (GIT_TERMINAL_PROMPT=0), so it cannot wait for an answer nobody sees.

#include "platform/base/error.h"

#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace git {

// What a finished `git` run left behind.
struct CommandOutput {
    bool exited_normally = false; // false when ended by a signal
    int exit_code = -1;
    std::string stdout_bytes;
    std::string stderr_bytes;

    // Exited normally with code 0.
    bool success() const { return exited_normally && exit_code == 0; }
    bool operator==(const CommandOutput&) const = default;
};

using EnvironmentVariable = std::pair<std::string, std::string>;

// Runs `git` (found through this process's search path) with `args` in the directory
// `repo_path`, with this process's environment plus `extra_env` and GIT_TERMINAL_PROMPT=0,
// waits for it to exit and returns both output streams in full. A failure exit is not an
// error here (see `CommandOutput::success`); the error is the operating system's when the
// child cannot be started. Callers add their "run git …" context. Any thread but the UI
// thread: there a debug build or a test stops, naming the function that ran it (`caller`).
Result<CommandOutput> run_git(std::string_view repo_path, const std::vector<std::string>& args,
    const std::vector<EnvironmentVariable>& extra_env = {},
    std::source_location caller = std::source_location::current());

// Captured bytes as text for a message: invalid UTF-8 replaced, Unicode white space
// trimmed at both ends.
std::string output_text(std::string_view bytes);

} // namespace git

namespace git::commit {

// The details of a failed run for an error message: trimmed standard error and trimmed
// standard output, the non-empty ones joined by a line feed, standard error first.
std::string command_output_details(const CommandOutput& output);

} // namespace git::commit
