#pragma once

// The block layer of the renderer and the pieces it dispatches to, shared by the
// renderer's files. `depth` is the nesting depth (quotes, details): each level indents
// the column by 12 px.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "gfm_markdown_viewer/code_reference_preview.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/div.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

[[nodiscard]] gui::AnyElement render_blocks(
    const Blocks& blocks, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_block(
    const Block& block, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_heading_text(
    std::uint8_t level, const Inlines& inlines, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);
// The boxes a paragraph's and a heading's text sit in; the pieces of a long one sit in
// one each.
[[nodiscard]] gui::Div render_paragraph_frame(gui::App& app);
[[nodiscard]] gui::Div render_heading_frame(std::uint8_t level, gui::App& app);

// The selectable text of prose inlines.
[[nodiscard]] SelectableText render_inline_selectable_text(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, RenderIds& ids);
// Prose, or prose with pictures when an inline holds an image.
[[nodiscard]] gui::AnyElement render_inline_content(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids);

[[nodiscard]] gui::AnyElement render_list(
    const Block::List& list, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_table(
    const Block::Table& table, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);

// A quote's frame (its left border, and an alert's title when `opens`) around content
// already laid out; the lazy column draws a quote holding a long list or table in pieces
// this way, each in a frame of its own.
[[nodiscard]] gui::AnyElement render_quote_frame(
    const Block::BlockQuote& quote, bool opens, gui::AnyElement content, gui::App& app);
// Whether a quote is an alert ("[!NOTE]" …), and the alert's first block without the
// marker (none for a plain quote).
[[nodiscard]] bool is_alert(const Block::BlockQuote& quote);
[[nodiscard]] std::optional<Block> alert_opening_block(const Block::BlockQuote& quote);
// An item's row (its marker, hidden unless `marker`, beside `body`) in a frame as the
// list draws it: a piece built inside one item of a list.
[[nodiscard]] gui::AnyElement render_list_item_frame(
    const Block::List& list, std::size_t index, bool marker, gui::AnyElement body, gui::App& app);

// Pieces of a long list or table, built a run of items or rows at a time by the lazy
// column. Items keep their numbers in the whole list.
[[nodiscard]] gui::AnyElement render_list_items(const Block::List& list, std::size_t first, std::size_t last,
    const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);

// Column widths in px: each column's widest cell among the header and the first
// `sample_rows` rows (a run of a long table cannot see the others), and their sum.
struct TableColumns {
    std::vector<float> widths;
    float total = 0;
};
[[nodiscard]] TableColumns table_columns(const Block::Table& table, std::size_t sample_rows);

// Where a run of a long table scrolls sideways, and which of its columns to build: those
// reaching into [from, to) px of the table's width. The others are empty space of their
// widths (their text ids are skipped, so ids do not depend on the scroll).
struct TableRunView {
    std::optional<gui::ScrollHandle> scroll;
    float from = 0;
    float to = std::numeric_limits<float>::infinity();
};

// Rows [first, last) at fixed column widths, under the header when `first` is 0. The
// frame stays open where the run does not end the table, so runs built one under
// another read as one table.
[[nodiscard]] gui::AnyElement render_table_rows(const Block::Table& table, const TableColumns& columns,
    std::size_t first, std::size_t last, std::string scroll_id, const MarkdownRenderOptions& options, gui::App& app,
    RenderIds& ids, const TableRunView& view = {});
[[nodiscard]] gui::AnyElement render_details(
    const Details& details, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
// The summary row of details block `index` (its toggle); the lazy column draws it as the
// first piece of a details block holding a long list or table, its body in pieces below.
[[nodiscard]] gui::AnyElement render_details_summary(
    const Details& details, std::size_t index, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);
// A centred group's frame around one of its blocks, as the group draws each.
[[nodiscard]] gui::AnyElement render_centered_frame(gui::AnyElement block);
[[nodiscard]] gui::AnyElement render_code_block(
    const Block::CodeBlock& block, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);
// A code card; its lines are plain until their highlight, started for the window building
// the frame, arrives on the pool and that window draws again. Main thread.
[[nodiscard]] gui::AnyElement render_github_code_reference_preview_card(
    const GithubCodeReferencePreview& preview, gui::App& app);

// Estimated width in px of a table cell's inlines (7.2 px a character).
[[nodiscard]] float table_inline_width(const Inlines& inlines);

} // namespace gfm_markdown_viewer
