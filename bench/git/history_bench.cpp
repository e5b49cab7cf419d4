// The first page (200 commits) of the history of generated linear repositories of
// 1,000 and 100,000 commits, against `git log -200` on the same repository. The heap in
// use after a page shows whether memory follows the page or the whole history.

#include "bench_support.h"

#include "git/history.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>

namespace {

constexpr unsigned kPage = 200;

// A linear history of `count` commits, each changing one file, made with fast-import
// (each commit's parent is the branch's previous tip).
std::string make_history_repo(int count)
{
    git_bench::isolate_environment();
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
    std::string stream_path = dir + "/.git/import-stream";
    {
        std::ofstream stream(stream_path);
        for (int i = 1; i <= count; ++i) {
            std::string content = fmt::format("{}\n", i);
            std::string message = fmt::format("commit {}\n", i);
            stream << "commit refs/heads/main\n"
                   << "committer Bench <bench@example.com> " << 1'000'000 + i << " +0000\n"
                   << "data " << message.size() << "\n"
                   << message << "M 100644 inline file.txt\n"
                   << "data " << content.size() << "\n"
                   << content << "\n";
        }
    }
    std::string command = fmt::format("git -C '{}' fast-import --quiet < '{}'", dir, stream_path);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fast-import failed\n");
        std::exit(1);
    }
    git_bench::run_git_or_die(dir, { "checkout", "-q", "main" });
    git_bench::run_git_or_die(dir, { "branch", "side", "main~10" });
    return dir;
}

const std::string& history_repo(int count)
{
    static std::map<int, std::string> repos;
    auto found = repos.find(count);
    if (found == repos.end())
        found = repos.emplace(count, make_history_repo(count)).first;
    return found->second;
}

void BM_HistoryFirstPage(benchmark::State& state)
{
    const std::string& repo = history_repo(static_cast<int>(state.range(0)));
    size_t heap_before = mallinfo2().uordblks;
    for (auto _ : state) {
        auto page = git::history::list_commit_history(repo, kPage);
        if (!page || page->size() != kPage) {
            state.SkipWithError("history failed");
            return;
        }
        benchmark::DoNotOptimize(page);
    }
    state.counters["heap_growth_kb"] = static_cast<double>(mallinfo2().uordblks - heap_before) / 1024.0;
}
BENCHMARK(BM_HistoryFirstPage)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_GitLogFirstPage(benchmark::State& state)
{
    const std::string& repo = history_repo(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(git_bench::run_git_or_die(repo, { "log", "--topo-order", "-200", "--format=%H %s" }));
}
BENCHMARK(BM_GitLogFirstPage)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
