// The first page (200 commits) of the history of generated repositories of 1,000,
// 100,000 and (with git's commit-graph) 1,000,000 commits (a merge every 50; at 100,000
// also with skewed clocks: side commits dated before their parents, every 97th commit a
// few days behind), with and without the commit-graph, against `git rev-list
// --topo-order --max-count=200` on the same repository in the same run: wall-clock and
// processor times (ours_ms, git_ms, ours_cpu_ms, git_cpu_ms) and their ratios. The heap
// in use after a page shows whether memory follows the page or the whole history.
//
// Process for process, a fresh `git_history_once` against a fresh git on the same
// repository: the median wall time and peak memory of each and their ratios, with the
// fastest and slowest run of ours; the page is checked against git's first.

#include "bench_support.h"

#include "git/history.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <sys/resource.h>
#include <tuple>

namespace {

using git_bench::cpu_ms;
using git_bench::ms_since;

constexpr unsigned kPage = 200;

// `count` commits on main, each changing one file, with a side commit merged every 50
// commits, made with fast-import; a copy with a commit-graph beside it.
std::string make_history_repo(int count, bool skewed, bool with_graph)
{
    auto time_of = [&](int i, bool side) {
        if (skewed && side)
            return 1'000'000 + i - 500'000;
        if (skewed && i % 97 == 0)
            return 1'000'000 + i - 300'000;
        return 1'000'000 + i;
    };
    git_bench::isolate_environment();
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
    std::string stream_path = dir + "/.git/import-stream";
    {
        std::ofstream stream(stream_path);
        int mark = 0;
        for (int i = 1; i <= count; ++i) {
            std::string content = fmt::format("{}\n", i);
            std::string message = fmt::format("commit {}\n", i);
            const int previous = mark; // the last commit on main, 0 before the first
            const bool merge = i % 50 == 0 && previous > 0;
            if (merge) {
                ++mark;
                stream << "commit refs/heads/side\nmark :" << mark << "\n"
                       << "committer Bench <bench@example.com> " << time_of(i, true) << " +0000\n"
                       << "data 5\nside\nfrom :" << previous << "\nM 100644 inline side.txt\ndata " << content.size()
                       << "\n"
                       << content << "\n";
            }
            const int side = mark;
            ++mark;
            stream << "commit refs/heads/main\nmark :" << mark << "\n"
                   << "committer Bench <bench@example.com> " << time_of(i, false) << " +0000\n"
                   << "data " << message.size() << "\n"
                   << message;
            if (previous > 0)
                stream << "from :" << previous << "\n";
            if (merge)
                stream << "merge :" << side << "\n";
            stream << "M 100644 inline file.txt\n"
                   << "data " << content.size() << "\n"
                   << content << "\n";
        }
    }
    std::string command = fmt::format("git -C '{}' fast-import --quiet < '{}'", dir, stream_path);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fast-import failed\n");
        std::exit(1);
    }
    std::filesystem::remove(stream_path); // hundreds of MB at a million commits
    git_bench::run_git_or_die(dir, { "checkout", "-q", "main" });
    git_bench::run_git_or_die(dir, { "branch", "-f", "side", "main~10" });
    if (with_graph)
        git_bench::run_git_or_die(dir, { "commit-graph", "write", "--reachable" });
    return dir;
}

const std::string& history_repo(int count, bool skewed, bool with_graph)
{
    static std::map<std::tuple<int, bool, bool>, std::string> repos;
    auto key = std::tuple { count, skewed, with_graph };
    auto found = repos.find(key);
    if (found == repos.end())
        found = repos.emplace(key, make_history_repo(count, skewed, with_graph)).first;
    return found->second;
}

// Ours, then git on the same repository, each iteration; the reported time is ours.
void history_first_page(benchmark::State& state, bool with_graph)
{
    const std::string& repo = history_repo(static_cast<int>(state.range(0)), state.range(1) != 0, with_graph);
    size_t heap_before = mallinfo2().uordblks;
    double ours_ms = 0;
    double git_ms = 0;
    double ours_cpu_ms = 0;
    double git_cpu_ms = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu_start = cpu_ms(RUSAGE_SELF);
        auto page = git::history::list_commit_history(repo, kPage);
        ours_ms += ms_since(start);
        ours_cpu_ms += cpu_ms(RUSAGE_SELF) - cpu_start;
        if (!page || page->size() != kPage) {
            state.SkipWithError("history failed");
            return;
        }
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        cpu_start = cpu_ms(RUSAGE_CHILDREN);
        git_bench::run_git_or_die(repo, { "rev-list", "--topo-order", "--max-count=200", "HEAD" });
        git_ms += ms_since(start);
        git_cpu_ms += cpu_ms(RUSAGE_CHILDREN) - cpu_start;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / n;
    state.counters["git_ms"] = git_ms / n;
    state.counters["ratio"] = ours_ms / git_ms;
    state.counters["ours_cpu_ms"] = ours_cpu_ms / n;
    state.counters["git_cpu_ms"] = git_cpu_ms / n;
    state.counters["cpu_ratio"] = ours_cpu_ms / git_cpu_ms;
    state.counters["heap_growth_kb"] = static_cast<double>(mallinfo2().uordblks - heap_before) / 1024.0;
}

// Arguments: commits, skewed clocks.
void history_sizes(benchmark::internal::Benchmark* run)
{
    run->Args({ 1'000, 0 })->Args({ 100'000, 0 })->Args({ 100'000, 1 })->Unit(benchmark::kMillisecond);
}

void BM_HistoryFirstPageWithCommitGraph(benchmark::State& state)
{
    history_first_page(state, true);
}
BENCHMARK(BM_HistoryFirstPageWithCommitGraph)
    ->Apply(history_sizes)
    ->Args({ 1'000'000, 0 })
    ->Unit(benchmark::kMillisecond);

void BM_HistoryFirstPageWithoutCommitGraph(benchmark::State& state)
{
    history_first_page(state, false);
}
BENCHMARK(BM_HistoryFirstPageWithoutCommitGraph)->Apply(history_sizes);

// A fresh process of ours against a fresh git, each through the small `git_peak_memory`
// launcher so that its peak memory is its own.
void BM_HistoryFirstPageAsAProcess(benchmark::State& state)
{
    const std::string& repo = history_repo(static_cast<int>(state.range(0)), false, true);
    static const std::string scratch = git_bench::make_scratch_dir();
    const std::string launcher = git_bench::self_folder() + "/git_peak_memory";
    const std::vector<std::string> ours { git_bench::self_folder() + "/git_history_once", repo, std::to_string(kPage) };
    const std::vector<std::string> git { "git", "--no-optional-locks", "rev-list", "--topo-order",
        fmt::format("--max-count={}", kPage), "HEAD" };
    git_bench::run_process(repo, ours, scratch + "/ours.txt");
    git_bench::run_process(repo, git, scratch + "/git.txt");
    std::ifstream ours_page(scratch + "/ours.txt"), git_page(scratch + "/git.txt");
    if (!std::equal(std::istreambuf_iterator<char>(ours_page), {}, std::istreambuf_iterator<char>(git_page), {})) {
        state.SkipWithError("the page differs from git's");
        return;
    }
    std::vector<double> ours_ms, git_ms, ours_mib, git_mib;
    for (auto _ : state) {
        const std::string report = scratch + "/report.txt";
        const git_bench::Sample mine = git_bench::measure_process(repo, ours, launcher, report);
        const git_bench::Sample theirs = git_bench::measure_process(repo, git, launcher, report);
        ours_ms.push_back(mine.milliseconds);
        ours_mib.push_back(mine.peak_mib);
        git_ms.push_back(theirs.milliseconds);
        git_mib.push_back(theirs.peak_mib);
        state.SetIterationTime(mine.milliseconds / 1e3);
    }
    const double ours_time = git_bench::median(ours_ms), git_time = git_bench::median(git_ms);
    const double ours_peak = git_bench::median(ours_mib), git_peak = git_bench::median(git_mib);
    state.counters["ours_ms"] = ours_time;
    state.counters["ours_fastest_ms"] = *std::min_element(ours_ms.begin(), ours_ms.end());
    state.counters["ours_slowest_ms"] = *std::max_element(ours_ms.begin(), ours_ms.end());
    state.counters["git_ms"] = git_time;
    state.counters["ratio"] = ours_time / git_time;
    state.counters["ours_peak_mib"] = ours_peak;
    state.counters["git_peak_mib"] = git_peak;
    state.counters["memory_ratio"] = ours_peak / git_peak;
}
BENCHMARK(BM_HistoryFirstPageAsAProcess)
    ->Args({ 100'000 })
    ->Args({ 1'000'000 })
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
