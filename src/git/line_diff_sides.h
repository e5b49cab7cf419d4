#pragma once

// The working state of the line diff: each side's lines as interned ids plus a changed
// flag per line. The flags have a guard entry before the first and after the last line,
// so index -1 and index `size()` read as unchanged.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace git::diff::detail {

struct LineSide {
    std::vector<uint32_t> ids;
    std::span<const std::string_view> text; // lines with their terminators
    std::vector<char> changed_storage; // size() + 2

    long size() const { return static_cast<long>(ids.size()); }
    char& changed(long line) { return changed_storage[static_cast<size_t>(line + 1)]; }
    char changed(long line) const { return changed_storage[static_cast<size_t>(line + 1)]; }
};

// Histogram diff of both whole sides; marks changed lines. `id_count` bounds the ids.
void histogram_diff(LineSide& old_side, LineSide& new_side, uint32_t id_count);

// The classic diff (with its cost heuristics) of old lines [old_begin, old_begin +
// old_count) against new lines [new_begin, new_begin + new_count), 0-based; marks
// changed lines in that region.
void classic_diff(LineSide& old_side, long old_begin, long old_count, LineSide& new_side, long new_begin,
    long new_count, uint32_t id_count);

// Slides each group of changed lines of `side` (kept in step with `other`) to its best
// place: aligned with a change on the other side when possible, else by the indent
// heuristic.
void compact_changes(LineSide& side, LineSide& other);

} // namespace git::diff::detail
