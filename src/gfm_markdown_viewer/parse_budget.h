#pragma once

// The memory budget of a parse: what one parse may hold at its peak in the parser's
// trees and the blocks made from them, and the measures the parse's files take of it.

#include <cmark-gfm.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// What one parse may hold at its peak, the parser's trees and the blocks converted so far
// together: 80 bytes per byte of its text (the rest of 100 is the copies of the text and
// the heap's own overhead), or 32 MiB for a short text, as much as the table cells a
// short text may ask for take. The parser's trees take up to a few hundred bytes per byte
// of text made of short lines or punctuation; such a text is shown as far as the budget
// allows, and a note at the end says how much is left out.
inline constexpr std::size_t kParseFloorBytes = std::size_t { 32 } << 20;
inline constexpr std::size_t kParseBytesPerByte = 80;

// One parse's limit and what it has spent of it.
struct ParseBudget {
    std::size_t limit = 0;
    std::size_t model = 0; // what the blocks converted so far hold, as estimated
    std::size_t left_out = 0; // bytes of text not shown
};

// The budget of the parse running on this thread; each top-level parse sets its own.
extern thread_local ParseBudget* current_budget;

// What the budget has left for the parser's trees and more blocks.
[[nodiscard]] std::size_t room_left(const ParseBudget& budget);

// What the blocks converted from `document` will hold, or none where estimating it would
// take the arena past `room` (reading the texts of the tree copies them into the arena).
[[nodiscard]] std::optional<std::size_t> estimate_model_within(cmark_node* document, std::size_t room);

// "812 KB", "1.5 MB".
[[nodiscard]] std::string byte_size_text(std::size_t bytes);

// The share of `bytes` that needs `room` when all of it needs `cost`, with a margin.
[[nodiscard]] std::size_t scaled(std::size_t bytes, std::size_t room, std::size_t cost);

// The end of the last whole line within the first `bytes` of `text`, or `bytes` itself
// when the text has no line break that early.
[[nodiscard]] std::size_t line_prefix(std::string_view text, std::size_t bytes);

} // namespace gfm_markdown_viewer
