#pragma once

// The bound on a markdown text's table cells, so that a parse stays in proportion to its
// input.

#include <optional>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// The text with its tables held to a cell budget of a floor plus one cell per eight bytes
// of the text, or none when every table fits. A table that would pass the budget ends with
// a row saying how many rows were left out; one that cannot start within it stays text
// (its delimiter row escaped).
[[nodiscard]] std::optional<std::string> bound_table_cells(std::string_view text);

} // namespace gfm_markdown_viewer
