#pragma once

// Shared set-up of the git benchmarks: a private environment for the `git` program and
// scratch folders that are removed at exit.

#include <string>
#include <vector>

namespace git_bench {

// No user or system git configuration, a fixed identity; once per process.
void isolate_environment();

// A new folder under the temporary directory, removed when the process exits.
std::string make_scratch_dir();

void write_file(const std::string& path, const std::string& content);

// Runs git in `directory`; aborts the benchmark program when it cannot start or fails
// with an exit code above `max_exit_code`.
std::string run_git_or_die(const std::string& directory, const std::vector<std::string>& args, int max_exit_code = 0);

} // namespace git_bench
