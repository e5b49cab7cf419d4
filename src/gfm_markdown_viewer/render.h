#pragma once

// Markdown rendering: a page builds `MarkdownRenderOptions` every frame (keeping one
// `MarkdownRenderState` per document it shows) and calls `render_markdown` with the
// source, or `render_parsed_markdown` with a document it parsed itself. The result is one
// element that fills the width it is given and grows to its content's height; put it in
// a scroll container. Parses are cached process-wide; code blocks highlight on the
// background pool when the options carry a `SyntaxHighlightCache`, which the page polls:
//
//   auto options = MarkdownRenderOptions::with_on_link(std::nullopt)
//                      .with_state(state_)
//                      .with_syntax_cache(syntax_cache_);
//   if (syntax_cache_->take_new_highlights() || syntax_cache_->has_pending())
//       window.request_animation_frame();
//   return div().overflow_y_scroll().child(render_markdown(body, options, window, app));
//
// A text longer than a comment may be (`kBackgroundParseBytes`) is parsed on the
// background pool as well: until it is, `render_markdown` shows a line saying it loads,
// and every window is drawn again once it is. Remote images load through gui's remote
// images (`install_markdown_image_fetcher`). All of it runs on the UI thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

// The service's own limit for a comment or description; the parser can take seconds over
// a hostile text much longer than that.
inline constexpr std::size_t kBackgroundParseBytes = 65'536;

[[nodiscard]] gui::AnyElement render_markdown(
    std::string_view text, const MarkdownRenderOptions& options, gui::Window& window, gui::App& app);

[[nodiscard]] gui::AnyElement render_parsed_markdown(
    const ParsedDocument& document, const MarkdownRenderOptions& options, gui::Window& window, gui::App& app);

} // namespace gfm_markdown_viewer
