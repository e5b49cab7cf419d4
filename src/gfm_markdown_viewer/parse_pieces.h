#pragma once

// A long markdown text converted in pieces side by side: cut before top-level headings
// where a scan of its lines tells that each piece parses on its own, every cut checked
// with the parser, and the pieces' blocks kept only when they are those that converting
// the text whole gives. `independent_pieces` (the cut) is declared in parse.h.

#include "gfm_markdown_viewer/types.h"

#include <cstddef>
#include <string_view>

namespace gfm_markdown_viewer {

// When a markdown piece of the outermost text is cut into pieces converted side by side:
// from `from_bytes` on, into at most `count` pieces (0: one a processor, up to 4) of at
// least `min_piece_bytes`.
struct PieceRule {
    std::size_t from_bytes = 0;
    std::size_t min_piece_bytes = 1;
    std::size_t count = 0;
};

// A markdown piece this long or longer is cut, where it can be, into pieces converted side
// by side: the parser's time grows with the text, and a 1 MB README would otherwise keep
// its reader waiting a tenth of a second.
inline constexpr PieceRule kPieceRule { std::size_t(256) << 10, std::size_t(64) << 10, 0 };

// Appends the blocks of the top-level markdown piece `text` converted in pieces side by
// side as `rule` says, on the calling thread and the process's compute pool (see
// platform/base/work_pool.h), when that gives what converting it whole gives, and counts them in
// the parse's budget (`current_budget`); false (nothing appended) when it cannot tell: no
// cut that holds, tables held to their cell bound, or a piece that does not fit in its
// share of the budget (whole, the text keeps its longest beginning that fits).
[[nodiscard]] bool append_markdown_in_pieces(Blocks& out, std::string_view text, const PieceRule& rule);

} // namespace gfm_markdown_viewer
