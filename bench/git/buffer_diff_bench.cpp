// In-memory diff of two texts of 100,000 and 1,000,000 lines with one scattered edit in
// a hundred lines, against `git diff --no-index --histogram` of the same texts as files;
// git's row prints the ratio of our time to its own.

#include "bench_support.h"

#include "git/buffer_diff.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <random>

namespace {

// One generated input in both forms the benchmarks need: the two texts in memory for our diff, and
// the scratch folder holding the same texts as old.txt and new.txt for git.
struct TextPair {
    std::string old_text;
    std::string new_text;
    std::string dir;
};

// Builds the pair on the first request for a line count and caches it, so both benchmarks and
// repeated calls of either compare the same texts. The returned reference stays valid because
// std::map does not move its elements on later insertions.
const TextPair& text_pair(int line_count)
{
    static std::map<int, TextPair> pairs;
    if (auto found = pairs.find(line_count); found != pairs.end())
        return found->second;
    // Blocks of 100,000 lines, each with its own 1,000 edits, so that a million lines are
    // not edited in place in one vector.
    const TextPair pair = [line_count] {
        // The fixed seed gives the same texts on every run, which keeps times comparable between
        // runs.
        std::mt19937 rng(42);
        TextPair out;
        constexpr int kBlock = 100'000;
        // The last block may be short: 150,000 lines would give blocks of 100,000 and 50,000, with
        // 1,000 and 500 edits.
        for (int block = 0; block * kBlock < line_count; ++block) {
            std::vector<std::string> lines;
            for (int i = block * kBlock; i < std::min(line_count, (block + 1) * kBlock); ++i) {
                // About a third of the lines are blank or a lone brace and so repeat throughout
                // the text; the rest are unique through `i`.
                switch (rng() % 6) {
                case 0:
                    lines.push_back("");
                    break;
                case 1:
                    lines.push_back("    }");
                    break;
                default:
                    lines.push_back(fmt::format("    value_{} = compute({}, {});", i, rng() % 1000, i % 97));
                }
            }
            std::vector<std::string> changed = lines;
            // Edit numbers run on across blocks, so edited and inserted lines stay distinct: block
            // 2 starts at 2 * 100,000 / 100 = 2,000.
            const int first_edit = block * kBlock / 100;
            for (int e = first_edit; e < first_edit + static_cast<int>(lines.size()) / 100; ++e) {
                // Drawn from the current size, since earlier edits have grown or shrunk the block.
                // Edits may land on or beside each other, so there can be fewer hunks than edits.
                size_t at = rng() % changed.size();
                switch (rng() % 3) {
                case 0:
                    changed[at] = fmt::format("    edited_{} = {};", e, rng());
                    break;
                case 1:
                    changed.erase(changed.begin() + static_cast<long>(at));
                    break;
                default:
                    changed.insert(changed.begin() + static_cast<long>(at), fmt::format("    inserted_{}();", e));
                }
            }
            for (const auto& line : lines)
                out.old_text += line + "\n";
            for (const auto& line : changed)
                out.new_text += line + "\n";
        }
        git_bench::isolate_environment();
        out.dir = git_bench::make_scratch_dir();
        git_bench::write_file(out.dir + "/old.txt", out.old_text);
        git_bench::write_file(out.dir + "/new.txt", out.new_text);
        return out;
    }();
    return pairs.emplace(line_count, pair).first->second;
}

// Our mean time per line count, for git's row to print the ratio.
std::map<int, double>& our_times()
{
    static std::map<int, double> times;
    return times;
}

void BM_ComputeBufferDiff(benchmark::State& state)
{
    const int line_count = static_cast<int>(state.range(0));
    const TextPair& pair = text_pair(line_count);
    // Copied before the clock starts, so that the loop does not time it.
    std::optional<std::string> old_text = pair.old_text;
    size_t hunks = 0;
    const auto start = git_bench::Clock::now();
    for (auto _ : state) {
        auto diff = git::diff::compute_buffer_diff(git::diff::DiffKind::Combined, old_text, pair.new_text);
        hunks = diff.hunks.size();
        benchmark::DoNotOptimize(diff);
    }
    // A later call with the same line count overwrites the earlier mean.
    our_times()[line_count] = git_bench::ms_since(start) / static_cast<double>(state.iterations());
    state.counters["hunks"] = static_cast<double>(hunks);
}
BENCHMARK(BM_ComputeBufferDiff)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_GitDiffNoIndexHistogram(benchmark::State& state)
{
    const int line_count = static_cast<int>(state.range(0));
    const TextPair& pair = text_pair(line_count);
    const auto start = git_bench::Clock::now();
    for (auto _ : state) {
        // Exit code 1 is allowed because `git diff --no-index` returns it when the files differ.
        // The time includes starting git and collecting its output.
        auto out = git_bench::run_git_or_die(pair.dir,
            { "diff", "--no-index", "--no-color", "--histogram", "--indent-heuristic", "old.txt", "new.txt" }, 1);
        benchmark::DoNotOptimize(out);
    }
    const double git_ms = git_bench::ms_since(start) / static_cast<double>(state.iterations());
    // Left out when our benchmark has not run first, for instance when a filter skips it. 20 ms
    // against git's 40 ms gives 0.5.
    if (auto ours = our_times().find(line_count); ours != our_times().end())
        state.counters["ours_over_git"] = ours->second / git_ms;
}
// Registered after ours with the same line counts, which the ratio's lookup relies on.
BENCHMARK(BM_GitDiffNoIndexHistogram)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
