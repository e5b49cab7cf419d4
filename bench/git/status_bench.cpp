// Status of generated working trees of 5,000, 50,000 and 200,000 files with 200 of them
// modified, side by side with `git status --porcelain=v2` (with and without optional
// locks) on the same tree in the same run: wall time, peak memory of each as a process of
// its own, and the ratios. Ours is timed both in process (what the Git page's poll waits
// for) and as the `git_status_once` process (like for like with git). The rows are
// checked against git's before anything is timed. The scan's parts run on a pool the size of
// the application's blocking pool, in process as in the process of its own.
//
// Usage: git_status_bench [FILES...]   (default: 5000 50000 200000)

#include "bench_support.h"

#include "git/status.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using git_bench::Clock;
using git_bench::median;

constexpr int kFilesPerFolder = 100;
constexpr int kModified = 200;
constexpr int kRounds = 9;

std::string file_path(int folder, int file)
{
    return fmt::format("dir{:04}/file{:03}.txt", folder, file);
}

// A committed tree of `files` files in folders of 100, then 200 of them rewritten.
std::string make_tree(int files)
{
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
    // The commit of 200,000 files would start an automatic gc in the background, still
    // writing packs while the rounds are timed and the tree is removed.
    git_bench::run_git_or_die(dir, { "config", "gc.auto", "0" });
    git_bench::run_git_or_die(dir, { "config", "maintenance.auto", "false" });
    int folders = files / kFilesPerFolder;
    for (int folder = 0; folder < folders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file)
            git_bench::write_file(dir + "/" + file_path(folder, file), fmt::format("content of {} {}\n", folder, file));
    }
    // Files older than the index are not "racily clean", as in a real checkout.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    git_bench::run_git_or_die(dir, { "add", "-A" });
    git_bench::run_git_or_die(dir, { "commit", "-q", "-m", "base" });
    for (int i = 0; i < kModified; ++i) {
        int n = i * (files / kModified);
        git_bench::write_file(dir + "/" + file_path(n / kFilesPerFolder, n % kFilesPerFolder), "modified\nmore\n");
    }
    return dir;
}

using git_bench::measure_process;
using git_bench::run_process;
using git_bench::Sample;

Sample run_in_process(const std::string& repo)
{
    auto start = Clock::now();
    auto rows = git::status::list_repo_status(repo);
    if (!rows) {
        std::fprintf(stderr, "status: %s\n", rows.error().to_string().c_str());
        std::exit(1);
    }
    return { git_bench::ms_since(start), 0 };
}

std::set<std::string> lines_of(const std::string& path)
{
    std::set<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        out.insert(line);
    return out;
}

// The paths of git's porcelain v2 rows (no renames occur in these trees).
std::set<std::string> git_row_paths(const std::string& path)
{
    std::set<std::string> out;
    for (const std::string& line : lines_of(path))
        out.insert(line.substr(line.rfind(' ') + 1));
    return out;
}

void measure(int files, const std::string& once, const std::string& launcher)
{
    std::string repo = make_tree(files);
    std::string scratch = git_bench::make_scratch_dir();
    const std::vector<std::string> git_status { "git", "status", "--porcelain=v2" };
    const std::vector<std::string> git_status_no_locks { "git", "--no-optional-locks", "status", "--porcelain=v2" };
    const std::vector<std::string> ours { once, repo };

    // Warm the caches, and check that both list the same rows.
    run_process(repo, git_status, scratch + "/git.txt");
    run_process(repo, ours, scratch + "/ours.txt");
    std::set<std::string> expected = git_row_paths(scratch + "/git.txt");
    if (lines_of(scratch + "/ours.txt") != expected || expected.size() != kModified) {
        std::fprintf(stderr, "rows differ from git's at %d files\n", files);
        std::exit(1);
    }

    std::vector<double> git_ms, git_no_locks_ms, ours_ms, ours_process_ms, git_mib, ours_mib;
    for (int round = 0; round < kRounds; ++round) {
        std::string report = scratch + "/report.txt";
        Sample git = measure_process(repo, git_status, launcher, report);
        Sample no_locks = measure_process(repo, git_status_no_locks, launcher, report);
        Sample process = measure_process(repo, ours, launcher, report);
        Sample in_process = run_in_process(repo);
        git_ms.push_back(git.milliseconds);
        git_no_locks_ms.push_back(no_locks.milliseconds);
        ours_process_ms.push_back(process.milliseconds);
        ours_ms.push_back(in_process.milliseconds);
        git_mib.push_back(no_locks.peak_mib);
        ours_mib.push_back(process.peak_mib);
    }
    double git = median(git_ms), no_locks = median(git_no_locks_ms), ours_time = median(ours_ms);
    double ours_process = median(ours_process_ms), git_peak = median(git_mib), ours_peak = median(ours_mib);
    fmt::print("{:>7} files, {} rows | git {:7.1f} ms, --no-optional-locks {:7.1f} ms | ours {:7.1f} ms in process "
               "({:.2f}x git, {:.2f}x no-locks), {:7.1f} ms as a process ({:.2f}x no-locks) | peak memory git {:5.1f} "
               "MiB, ours {:5.1f} MiB ({:.2f}x)\n",
        files, expected.size(), git, no_locks, ours_time, ours_time / git, ours_time / no_locks, ours_process,
        ours_process / no_locks, git_peak, ours_peak, ours_peak / git_peak);
    std::fflush(stdout);
    // Trees of 200,000 files: removed now, not all at the end.
    git_bench::remove_scratch_dir(repo);
}

} // namespace

int main(int argc, char** argv)
{
    git_bench::isolate_environment();
    platform::ThreadPool pool(32);
    const platform::UsePartsPool use(platform::PartsPool::Blocking, pool);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = { 5000, 50000, 200000 };
    std::string once = git_bench::self_folder() + "/git_status_once";
    std::string launcher = git_bench::self_folder() + "/git_peak_memory";
    fmt::print(
        "status of {} modified files, median of {} rounds, each process measured on its own\n", kModified, kRounds);
    for (int files : sizes)
        measure(files, once, launcher);
    return 0;
}
