#pragma once

// Shared set-up of the git benchmarks: a private environment for the `git` program,
// scratch folders that are removed at exit, and the timing every benchmark does alike.

#include <chrono>
#include <string>
#include <vector>

namespace git_bench {

using Clock = std::chrono::steady_clock;

// No user or system git configuration, a fixed identity; once per process.
void isolate_environment();

// A new folder under the temporary directory, removed when the process exits, also by
// an interrupt or termination signal; a removal that fails is said on stderr.
std::string make_scratch_dir();

// Removes a scratch folder now; false, said on stderr, when it cannot be removed.
bool remove_scratch_dir(const std::string& dir);

void write_file(const std::string& path, const std::string& content);

// Runs git in `directory`; aborts the benchmark program when it cannot start or fails
// with an exit code above `max_exit_code`.
std::string run_git_or_die(const std::string& directory, const std::vector<std::string>& args, int max_exit_code = 0);

// Runs `git --no-optional-locks --no-pager -C <directory> <args>` as a process of its own,
// its output thrown away; returns its wall time in ms. Aborts the benchmark program when
// git cannot start or fails.
double time_git(const std::string& directory, std::vector<std::string> args);

double ms_since(Clock::time_point start);

// Processor time (user and system) of this process (RUSAGE_SELF) or of its finished
// children (RUSAGE_CHILDREN), in ms: on a shared machine it swings with the load much
// less than wall-clock time.
double cpu_ms(int who);

// This process's resident memory now, in MiB (0 when it cannot be read).
double resident_mib();

// The folder of this benchmark's executable, where its helper programs are built.
std::string self_folder();

// Runs `argv` (found on PATH) in `directory` with its standard output to `output_path`;
// exits the benchmark when it cannot start or fails.
void run_process(const std::string& directory, const std::vector<std::string>& argv, const std::string& output_path);

// A program's wall time and peak resident memory as a process of its own.
struct Sample {
    double milliseconds = 0;
    double peak_mib = 0;
};

// `argv` run in `directory` through the small `git_peak_memory` program `launcher`, so that
// this program's own size does not count; `report_path` holds the launcher's figures.
Sample measure_process(const std::string& directory, const std::vector<std::string>& argv, const std::string& launcher,
    const std::string& report_path);

// The middle value; of an even count, the upper of the two middle ones.
double median(std::vector<double> values);

// Runs `step` `rounds` times; returns the wall time of each run in ms, in order.
template<typename Step> std::vector<double> time_each(int rounds, Step&& step)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(rounds));
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        step();
        times.push_back(ms_since(start));
    }
    return times;
}

// The median and the worst of a series of times.
struct Spread {
    double median = 0;
    double worst = 0;
};
Spread spread(std::vector<double> values);

} // namespace git_bench
