// A 100,000-line document with 2,000 scattered changes: half of them staged in the
// index, half only in the working text.

#include "editor/position_mapping.h"
#include "editor/projection.h"
#include "git/buffer_diff.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

using namespace editor::projection;
using git::diff::compute_buffer_diff;
using git::diff::DiffKind;

namespace {

constexpr int kLines = 100000;
constexpr int kChanges = 2000;

std::string text_with_changes(int every_nth_change)
{
    std::string out;
    int stride = kLines / kChanges;
    for (int i = 0; i < kLines; ++i) {
        int change = i / stride;
        bool changed = every_nth_change > 0 && i % stride == stride / 2 && change % every_nth_change == 0;
        out += changed ? fmt::format("    let changed_{} = compute({}); // edited\n", i, i)
                       : fmt::format("    let value_{} = compute({});\n", i, i);
    }
    return out;
}

// Members are initialised in the order they are declared, so the three texts must stay above the
// buffer and the diffs that read them. Each staged edit is identical in index and work, so the
// unstaged diff holds just the odd blocks.
struct Fixture {
    std::string head = text_with_changes(0);
    std::string index = text_with_changes(2); // every second change staged
    std::string work = text_with_changes(1);
    buffer::TextBuffer text = buffer::TextBuffer::from_text(work);
    FileDiff combined = compute_buffer_diff(DiffKind::Combined, head, work);
    FileDiff unstaged = compute_buffer_diff(DiffKind::Unstaged, index, work);
    FileDiff staged = compute_buffer_diff(DiffKind::Staged, head, index);

    Projection build(DiffViewMode mode) const
    {
        return Projection::from_diffs(text.len_lines(), combined, unstaged, staged, {}, mode);
    }
};

// Built on first use and then shared. The benchmarks call it before their timed loops, so the
// costly diffs do not enter the figures.
const Fixture& fixture()
{
    static const Fixture instance;
    return instance;
}

void BM_ProjectionBuild(benchmark::State& state, DiffViewMode mode)
{
    const Fixture& f = fixture();
    for (auto _ : state) {
        Projection projection = f.build(mode);
        benchmark::DoNotOptimize(projection.lines.data());
    }
    // The counters come from one more build after the loop, which leaves the timing untouched.
    state.counters["rows"] = static_cast<double>(f.build(mode).lines.size());
    state.counters["hunks"] = static_cast<double>(f.combined.hunks.size());
}
BENCHMARK_CAPTURE(BM_ProjectionBuild, inline, DiffViewMode::Inline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProjectionBuild, split, DiffViewMode::Split)->Unit(benchmark::kMillisecond);

// What every rebuild request reads of the document on the UI thread besides the diffs.
void BM_ExtraLineBreaks(benchmark::State& state)
{
    const Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(extra_line_breaks(f.text));
}
BENCHMARK(BM_ExtraLineBreaks)->Unit(benchmark::kMicrosecond);

// Offsets of lines spread over the document, shown and folded alike; the offsets are
// found before timing so that only the mapping is measured.
void BM_OffsetToDisplayPosition(benchmark::State& state)
{
    const Fixture& f = fixture();
    Projection projection = f.build(DiffViewMode::Inline);
    std::vector<uint64_t> offsets;
    // 7919 shares no factor with 100,000, so the 4,096 steps visit distinct lines: 0, 7919, 15838,
    // and after wrapping at the thirteenth step, 2947. Adding 3 stays inside the four-space indent
    // that every line has.
    for (uint64_t i = 0, line = 0; i < 4096; ++i, line = (line + 7919) % kLines)
        offsets.push_back(f.text.line_to_char(line) + 3);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(display_cursor_for_offset(f.text, &projection, offsets[next]));
        next = (next + 1) % offsets.size();
    }
}
BENCHMARK(BM_OffsetToDisplayPosition);

void BM_DisplayPositionToOffset(benchmark::State& state)
{
    const Fixture& f = fixture();
    Projection projection = f.build(DiffViewMode::Inline);
    uint64_t rows = projection.lines.size();
    uint64_t row = 0;
    for (auto _ : state) {
        // Jumping by a large step with wrap-around spreads the lookups over the rows instead of
        // walking neighbours. The remainder needs a projection with at least one row.
        row = (row + 7919) % rows;
        benchmark::DoNotOptimize(doc_offset_for_display_cursor(f.text, &projection, row, 5));
    }
}
BENCHMARK(BM_DisplayPositionToOffset);

} // namespace
