#pragma once

// Runs the program a benchmark compares with, as a process of its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct ProgramRun {
    double ms = 0; // wall time from the start until it was reaped
    int exit_code = -1; // -1 when it did not exit by itself (a signal)
    double peak_mb = 0; // maximum resident size of the process
};

// Runs `argv` (found on PATH) with its standard output to /dev/null and waits for it;
// nothing when it cannot be started.
inline std::optional<ProgramRun> run_to_dev_null(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
    int status = 0;
    rusage usage {};
    const bool reaped = started && wait4(pid, &status, 0, &usage) == pid;
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!started)
        return std::nullopt;
    ProgramRun run;
    run.ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (reaped && WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    run.peak_mb = double(usage.ru_maxrss) / 1024.0;
    return run;
}

} // namespace bench
