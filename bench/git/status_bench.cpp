// Status of a working tree of 50,000 files with 200 modified, against
// `git status --porcelain=v2` on the same tree in the same run. Also measured: libgit2's
// read forced to refresh the index, and our first read after every file was touched.

#include "bench_support.h"

#include "git/libgit2.h"
#include "git/repository.h"
#include "git/status.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;
constexpr int kModified = 200;

std::string file_path(int folder, int file)
{
    return fmt::format("dir{:03}/file{:03}.txt", folder, file);
}

const std::string& status_repo()
{
    static const std::string repo = [] {
        git_bench::isolate_environment();
        std::string dir = git_bench::make_scratch_dir();
        git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
        for (int folder = 0; folder < kFolders; ++folder) {
            for (int file = 0; file < kFilesPerFolder; ++file)
                git_bench::write_file(
                    dir + "/" + file_path(folder, file), fmt::format("content of {} {}\n", folder, file));
        }
        // Files older than the index are not "racily clean", as in a real checkout.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        git_bench::run_git_or_die(dir, { "add", "-A" });
        git_bench::run_git_or_die(dir, { "commit", "-q", "-m", "base" });
        for (int i = 0; i < kModified; ++i) {
            int n = i * (kFolders * kFilesPerFolder / kModified);
            git_bench::write_file(dir + "/" + file_path(n / kFilesPerFolder, n % kFilesPerFolder), "modified\nmore\n");
        }
        git_bench::run_git_or_die(dir, { "status", "--porcelain=v2" });
        return dir;
    }();
    return repo;
}

void BM_ListRepoStatus_50kFiles_200Modified(benchmark::State& state)
{
    const std::string& repo = status_repo();
    size_t rows = 0;
    for (auto _ : state) {
        auto status = git::status::list_repo_status(repo);
        if (!status)
            state.SkipWithError(status.error().to_string().c_str());
        rows = status ? status->size() : 0;
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ListRepoStatus_50kFiles_200Modified)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_GitStatusPorcelainV2_50kFiles_200Modified(benchmark::State& state)
{
    const std::string& repo = status_repo();
    for (auto _ : state)
        benchmark::DoNotOptimize(git_bench::run_git_or_die(repo, { "status", "--porcelain=v2" }));
}
BENCHMARK(BM_GitStatusPorcelainV2_50kFiles_200Modified)->Unit(benchmark::kMillisecond)->MinTime(2);

// For comparison only: the same status read letting libgit2 refresh and write the index.
void BM_Libgit2StatusWithIndexUpdate_50kFiles_200Modified(benchmark::State& state)
{
    const std::string& repo = status_repo();
    for (auto _ : state) {
        auto opened = git::open_repository(repo);
        git_status_options options = GIT_STATUS_OPTIONS_INIT;
        options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS
            | GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR
            | GIT_STATUS_OPT_UPDATE_INDEX;
        if (!git::take(git_status_list_new, opened->get(), &options))
            state.SkipWithError("status failed");
    }
}
BENCHMARK(BM_Libgit2StatusWithIndexUpdate_50kFiles_200Modified)->Unit(benchmark::kMillisecond)->MinTime(2);

// The first read after every file was touched without changing: it re-hashes all files
// and refreshes the index, after which reads are back to the figure above.
void BM_ListRepoStatus_FirstReadAfterTouchingAll50k(benchmark::State& state)
{
    const std::string& repo = status_repo();
    for (auto _ : state) {
        state.PauseTiming();
        auto later = std::filesystem::file_time_type::clock::now() + std::chrono::hours(1);
        for (int folder = 0; folder < kFolders; ++folder)
            for (int file = 0; file < kFilesPerFolder; ++file)
                std::filesystem::last_write_time(repo + "/" + file_path(folder, file), later);
        state.ResumeTiming();
        auto status = git::status::list_repo_status(repo);
        if (!status)
            state.SkipWithError(status.error().to_string().c_str());
    }
}
BENCHMARK(BM_ListRepoStatus_FirstReadAfterTouchingAll50k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
