#pragma once

// The block layer of the renderer and the pieces it dispatches to, shared by the
// renderer's files. `depth` is the nesting depth (quotes, details): each level indents
// the column by 12 px.

#include <cstddef>
#include <cstdint>

#include "gfm_markdown_viewer/code_reference_preview.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

[[nodiscard]] gui::AnyElement render_blocks(
    const Blocks& blocks, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_block(
    const Block& block, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_heading_text(
    std::uint8_t level, const Inlines& inlines, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);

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
[[nodiscard]] gui::AnyElement render_details(
    const Details& details, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_code_block(
    const Block::CodeBlock& block, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids);
[[nodiscard]] gui::AnyElement render_github_code_reference_preview_card(
    const GithubCodeReferencePreview& preview, gui::App& app);

// Estimated width in px of a table cell's inlines (7.2 px a character).
[[nodiscard]] float table_inline_width(const Inlines& inlines);

} // namespace gfm_markdown_viewer
