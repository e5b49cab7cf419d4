#pragma once

// Images of a rendered document: which address is loaded (colour-scheme variant,
// relative paths against the page's base, user attachments resolved through the page's
// resolver), the image elements with their placeholders and link clicks, and the layout
// of inline content that mixes prose and pictures.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gui/div.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

struct MarkdownImageRenderContext {
    std::shared_ptr<const LinkCallback> on_link;
    std::optional<std::string> base_url;
    std::shared_ptr<const AssetUrlResolver> asset_url_resolver;
    bool interactive = true;
    bool dark = false;

    // The address to load now: the themed URL made absolute; a user attachment is
    // resolved once per process in the background, its own URL used until then.
    [[nodiscard]] std::string resolve_url(const InlineImageData& image) const;
};

// `url` trimmed and made absolute: "data:", "http://" and "https://" stay; "//" gets
// "https:"; "/x" is taken from the repository root of `base` (its first three path
// segments: owner, repository, ref) when it has one; anything else joins `base`.
[[nodiscard]] std::string resolve_markdown_image_url(std::string_view url, const std::optional<std::string>& base);

// The elements of an image on its own line, and of one flowing in a row of text.
[[nodiscard]] gui::AnyElement render_block_image(
    const InlineImageData& image, const MarkdownImageRenderContext& context);
[[nodiscard]] gui::AnyElement render_inline_image(
    const InlineImageData& image, const MarkdownImageRenderContext& context);
// The grey pill shown while an image loads and when it cannot be shown.
[[nodiscard]] gui::AnyElement render_badge_placeholder(std::string_view alt);

// A table cell: prose, or prose with 18 px badges (not clickable). `column` > 0 makes a
// copied selection put a tab before the cell's text.
// How many text ids `render_table_cell_inlines` takes for `inlines`.
[[nodiscard]] std::size_t table_cell_text_count(const Inlines& inlines);
[[nodiscard]] gui::AnyElement render_table_cell_inlines(
    const Inlines& inlines, const MarkdownRenderOptions& options, std::size_t column, gui::App& app, RenderIds& ids);

// Inline content holding at least one image: a lone image stands on its own; otherwise
// each line (between hard breaks) is a wrapping row of prose and badges, and sized
// images and attachments stand on lines of their own.
[[nodiscard]] gui::AnyElement render_inline_with_images(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids);

// The same inside `frame`, a paragraph's or heading's box, as `frame.child(…)` shows it.
// One row of prose and badges (no hard break, no picture on a line of its own) wraps in
// the frame itself: as the root of a layout, it asks each picture its size once, where
// nested in the frame and a column it was asked again at the height the column found.
[[nodiscard]] gui::AnyElement render_inline_with_images_in(gui::Div frame, std::span<const Inline> inlines,
    const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids);

// Installs the markdown image fetcher into gui's remote images unless one is installed.
void ensure_markdown_image_fetcher(gui::App& app);

} // namespace gfm_markdown_viewer
