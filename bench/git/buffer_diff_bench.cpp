// In-memory diff of two 100,000-line texts with 1,000 scattered edits, against
// `git diff --no-index --histogram` of the same texts as files.

#include "bench_support.h"

#include "git/buffer_diff.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>

namespace {

struct TextPair {
    std::string old_text;
    std::string new_text;
    std::string dir;
};

const TextPair& text_pair()
{
    static const TextPair pair = [] {
        std::mt19937 rng(42);
        std::vector<std::string> lines;
        for (int i = 0; i < 100000; ++i) {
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
        for (int e = 0; e < 1000; ++e) {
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
        TextPair out;
        for (const auto& line : lines)
            out.old_text += line + "\n";
        for (const auto& line : changed)
            out.new_text += line + "\n";
        git_bench::isolate_environment();
        out.dir = git_bench::make_scratch_dir();
        git_bench::write_file(out.dir + "/old.txt", out.old_text);
        git_bench::write_file(out.dir + "/new.txt", out.new_text);
        return out;
    }();
    return pair;
}

void BM_ComputeBufferDiff_100kLines_1kEdits(benchmark::State& state)
{
    const TextPair& pair = text_pair();
    std::optional<std::string> old_text = pair.old_text;
    size_t hunks = 0;
    for (auto _ : state) {
        auto diff = git::diff::compute_buffer_diff(git::diff::DiffKind::Combined, old_text, pair.new_text);
        hunks = diff.hunks.size();
        benchmark::DoNotOptimize(diff);
    }
    state.counters["hunks"] = static_cast<double>(hunks);
}
BENCHMARK(BM_ComputeBufferDiff_100kLines_1kEdits)->Unit(benchmark::kMillisecond);

void BM_GitDiffNoIndexHistogram_100kLines_1kEdits(benchmark::State& state)
{
    const TextPair& pair = text_pair();
    for (auto _ : state) {
        auto out = git_bench::run_git_or_die(pair.dir,
            { "diff", "--no-index", "--no-color", "--histogram", "--indent-heuristic", "old.txt", "new.txt" }, 1);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GitDiffNoIndexHistogram_100kLines_1kEdits)->Unit(benchmark::kMillisecond);

} // namespace
