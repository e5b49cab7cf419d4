// Rope edits and line conversions on a 10 MB text, against a plain std::string baseline
// (which pays a memmove per edit and a scan per conversion).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

#include "buffer/rope.h"

namespace {

constexpr std::size_t kTextBytes = 10 * 1024 * 1024;

// Built on the first call and then shared by reference, so a benchmark that edits the text has to
// take its own copy first. The text is plain ASCII, which makes character positions in the rope
// equal byte positions in the string.
const std::string& ten_megabytes()
{
    static const std::string text = [] {
        std::string line = "    auto value = compute(alpha, beta) + gamma; // note\n";
        std::string out;
        // The loop stops at the first size of at least kTextBytes, so it overshoots by less than
        // one line. Reserving that extra line avoids reallocation.
        out.reserve(kTextBytes + line.size());
        while (out.size() < kTextBytes)
            out += line;
        return out;
    }();
    return text;
}

void RopeRandomSingleCharEdits(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        buffer::Rope rope(ten_megabytes());
        // The string benchmark uses the same seed and edit rule. Both texts change length in step,
        // so its 10,000 edits fall at the same positions as the first 10,000 here.
        std::mt19937_64 rng(1);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            auto pos = rng() % (rope.len_chars() + 1);
            // Even steps insert and odd steps remove, but at the very end there is no character to
            // remove, so an odd step landing there inserts instead.
            if (i % 2 == 0 || pos == rope.len_chars())
                rope.insert(pos, "x");
            else
                rope.remove(pos, pos + 1);
        }
        benchmark::DoNotOptimize(rope.len_chars());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(RopeRandomSingleCharEdits)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void StringRandomSingleCharEdits(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = ten_megabytes();
        std::mt19937_64 rng(1);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            auto pos = rng() % (text.size() + 1);
            if (i % 2 == 0 || pos == text.size())
                text.insert(pos, 1, 'x');
            else
                text.erase(pos, 1);
        }
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(StringRandomSingleCharEdits)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void RopeCharToLine(benchmark::State& state)
{
    buffer::Rope rope(ten_megabytes());
    std::mt19937_64 rng(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.char_to_line(rng() % (rope.len_chars() + 1)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeCharToLine);

void RopeLineToChar(benchmark::State& state)
{
    buffer::Rope rope(ten_megabytes());
    std::mt19937_64 rng(3);
    // A text with n line breaks has n + 1 lines, so the largest index drawn is n, the empty line
    // after the final newline.
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.line_to_char(rng() % (rope.line_breaks() + 1)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeLineToChar);

void StringCharToLine(benchmark::State& state)
{
    const std::string& text = ten_megabytes();
    std::mt19937_64 rng(2);
    for (auto _ : state) {
        auto pos = rng() % (text.size() + 1);
        // The zero-based line of a position is the number of newlines before it.
        benchmark::DoNotOptimize(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StringCharToLine);

} // namespace
