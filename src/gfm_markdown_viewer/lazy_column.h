#pragma once

// The top-level column of a long document: builds, lays out and paints only the blocks
// that intersect the visible area (the window's content mask) plus a margin. Every other
// block counts with its height as last measured, kept in the render state, or as
// estimated from the model; a block whose measured height differs from the one used
// asks for another frame. Texts of blocks outside the view are built on demand when a
// selection reaching them is copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"
#include "gui/element.h"

namespace gfm_markdown_viewer {

// Documents with fewer top-level blocks are built whole.
inline constexpr std::size_t kLazyColumnMinBlocks = 64;

class LazyBlockColumn final : public gui::Element {
public:
    // `options` carries the rendering's text registry.
    LazyBlockColumn(ParsedDocument document, MarkdownRenderOptions options, std::uint64_t seed);

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

private:
    struct Built {
        std::size_t index;
        gui::AnyElement element;
    };

    // The height used for every block at `width`: estimates for blocks never measured.
    void estimate_missing(float width);
    float margin_before(std::size_t index) const;
    float total_height() const;

    ParsedDocument document_;
    MarkdownRenderOptions options_;
    std::uint64_t seed_ = 0;
    std::shared_ptr<BlockHeights> heights_;
    std::shared_ptr<std::vector<bool>> built_flags_; // shared with the text collector
    float gap_ = 8;
    float line_height_ = 20;
    std::vector<Built> built_;
};

} // namespace gfm_markdown_viewer
