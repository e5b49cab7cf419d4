#pragma once

// Rendered-height estimates of markdown without layout or fonts: every character is
// 8.8 px wide, text wraps greedily at words, images follow fixed rules and each block
// kind has a fixed overhead. Heights and widths are pixels.

#include "gfm_markdown_viewer/code_reference_preview.h"
#include "gfm_markdown_viewer/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace gfm_markdown_viewer {

// The height of `text` rendered `columns` characters wide (raised to 8) with lines
// `line_height` px high (raised to 1). Parses through the shared parsed-document cache.
[[nodiscard]] float estimate_markdown_height_px(std::string_view text, float line_height, std::uint64_t columns);

// The same for an already parsed document.
[[nodiscard]] float estimate_parsed_markdown_height_px(
    const ParsedDocument& document, float line_height, std::uint64_t columns);

// The height of `blocks` at nesting `depth` (each level indents by 12 px).
[[nodiscard]] float estimate_blocks_height_px(
    std::span<const Block> blocks, std::uint64_t columns, std::uint64_t depth, float line_height);

// The height of one block at nesting `depth`, without the gap before it.
[[nodiscard]] float estimate_block_height_px(
    const Block& block, std::uint64_t columns, std::uint64_t depth, float line_height);

// The height of items [first, last) of a list with the gaps between them, and of rows
// [first, last) of a table (with the header when `first` is 0): the runs a long list or
// table is built in.
[[nodiscard]] float estimate_list_items_height_px(const Block::List& list, std::size_t first, std::size_t last,
    std::uint64_t columns, std::uint64_t depth, float line_height);
[[nodiscard]] float estimate_table_rows_height_px(
    const Block::Table& table, std::size_t first, std::size_t last, float line_height);

// The number of wrapped lines of the inlines' plain text, at least 1.
[[nodiscard]] std::uint64_t estimate_inline_lines(const Inlines& inlines, std::uint64_t columns);
// The same for a text as drawn, line feeds breaking its lines.
[[nodiscard]] std::uint64_t estimate_text_lines(std::string_view text, std::uint64_t columns);
// The height of inlines [first, last) of prose holding images, laid out as the pieces of
// a long paragraph are: in rows that wrap, a badge about 84 px wide with its gap.
[[nodiscard]] float estimate_wrapped_inlines_height_px(
    std::span<const Inline> inlines, std::uint64_t columns, std::uint64_t depth, float line_height);
// The height of a piece of a long paragraph or heading `block` that shows `text`.
[[nodiscard]] float estimate_prose_piece_height_px(
    const Block& block, std::string_view text, std::uint64_t columns, std::uint64_t depth, float line_height);

// The height of a code-reference card showing `line_count` lines.
[[nodiscard]] float estimate_github_code_reference_preview_height_px(std::uint64_t line_count, float line_height);

// The narrowest content width of a card that fits its numbered lines.
[[nodiscard]] float estimate_code_reference_preview_min_content_width_px(const GithubCodeReferencePreview& preview);

} // namespace gfm_markdown_viewer
