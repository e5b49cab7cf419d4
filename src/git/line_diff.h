#pragma once

// Our line diff: histogram matching (with the classic O(ND) diff where every common
// line repeats too often), then slider post-processing with the indent heuristic on
// both sides. Given the same line tokens it places changes where `git diff --histogram`
// (indent heuristic on) places them.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace git::diff {

// One change: old lines [old_begin, old_end) became new lines [new_begin, new_end),
// 0-based. Either range may be empty.
struct LineChange {
    size_t old_begin = 0;
    size_t old_end = 0;
    size_t new_begin = 0;
    size_t new_end = 0;
    bool operator==(const LineChange&) const = default;
};

// Lines compare as whole byte strings (terminators included). Changes come in order.
std::vector<LineChange> diff_lines(
    std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines);

} // namespace git::diff
