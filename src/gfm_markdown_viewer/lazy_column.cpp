#include "gfm_markdown_viewer/lazy_column.h"

#include <algorithm>
#include <cmath>

#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gui/window.h"

namespace gfm_markdown_viewer {

namespace {

// Built beyond the visible area, so a short scroll finds its blocks measured.
constexpr float kMargin = 256;
// Space before a heading that follows another block, on top of the gap.
constexpr float kHeadingMargin = 10;
// The width the column claims when its parent asks for its natural width: about
// eighty characters of prose.
constexpr float kNaturalWidth = 720;
// Estimates count 8.8 px a character.
constexpr float kEstimateCharWidth = 8.8f;
// A measured height this close to the one used needs no new frame.
constexpr float kTolerance = 0.5f;

// Frames in a row whose render state had no heights yet: a page that makes a new state
// every frame must not ask for frames forever.
struct FreshStates {
    int frames = 0;
};

} // namespace

LazyBlockColumn::LazyBlockColumn(ParsedDocument document, MarkdownRenderOptions options, std::uint64_t seed)
    : document_(std::move(document))
    , options_(std::move(options))
    , seed_(seed)
    , heights_(options_.state.block_heights(document_.get(), document_->size()))
    , built_flags_(std::make_shared<std::vector<bool>>(document_->size(), false))
{
    if (!options_.text_registry)
        return;
    MarkdownRenderOptions collect_options = options_;
    collect_options.text_registry.reset(); // the registry holds this collector
    options_.text_registry->set_collect_missing(
        [document = document_, options = std::move(collect_options), seed, built = built_flags_](
            TextRegistry& registry, std::size_t first, std::size_t last, gui::App& app) {
            constexpr int shift = TextRegistry::kBlockOrdinalShift;
            if ((last >> shift) == 0)
                return;
            std::size_t from = std::max<std::size_t>(first >> shift, 1) - 1;
            std::size_t to = std::min((last >> shift) - 1, document->size() - 1);
            for (std::size_t index = from; index <= to; ++index) {
                if ((*built)[index])
                    continue;
                auto scratch = std::make_shared<TextRegistry>();
                scratch->begin_block(index);
                MarkdownRenderOptions block_options = options;
                block_options.text_registry = scratch;
                RenderIds ids = RenderIds::for_block(seed, index);
                (void)render_block((*document)[index], block_options, 0, app, ids);
                for (const auto& text : scratch->texts())
                    registry.declare(text);
            }
        });
}

void LazyBlockColumn::estimate_missing(float width)
{
    auto columns = std::uint64_t(std::max(0.f, width) / kEstimateCharWidth);
    for (std::size_t i = 0; i < heights_->heights.size(); ++i)
        if (std::isnan(heights_->heights[i])) {
            heights_->heights[i] = estimate_block_height_px((*document_)[i], columns, 0, line_height_);
            heights_->widths[i] = 0;
        }
}

float LazyBlockColumn::margin_before(std::size_t index) const
{
    return index > 0 && (*document_)[index].as<Block::Heading>() ? kHeadingMargin : 0;
}

float LazyBlockColumn::total_height() const
{
    const auto& heights = heights_->heights;
    float total = 0;
    for (std::size_t i = 0; i < heights.size(); ++i)
        total += (i > 0 ? gap_ : 0) + margin_before(i) + (std::isnan(heights[i]) ? line_height_ : heights[i]);
    return total;
}

gui::LayoutId LazyBlockColumn::request_layout(gui::Window& window, gui::App&)
{
    gap_ = 0.5f * window.rem_size();
    line_height_ = 1.25f * window.rem_size();
    auto* self = this;
    return window.request_measured_layout(gui::Style {},
        [self](std::optional<float> known_width, std::optional<float> known_height, gui::AvailableSpace avail_width,
            gui::AvailableSpace) -> gui::Size {
            std::optional<float> width = known_width ? known_width : avail_width.as_definite();
            // Content-size probes get no estimates stored: those would be made for a
            // width the column never has.
            if (width)
                self->estimate_missing(*width);
            float probed = avail_width.kind == gui::AvailableSpace::Kind::MinContent ? 0.f : kNaturalWidth;
            return { width.value_or(probed), known_height.value_or(self->total_height()) };
        });
}

void LazyBlockColumn::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    const float width = bounds.size.width;
    estimate_missing(width);
    auto& heights = heights_->heights;
    auto& widths = heights_->widths;
    const Blocks& blocks = *document_;

    gui::Bounds visible = window.content_mask().value_or(gui::Bounds { {}, window.viewport_size() });
    const float from = visible.top() - bounds.top() - kMargin;
    const float to = visible.bottom() - bounds.top() + kMargin;

    // The first block reaching into the view, placed by the heights the layout used.
    std::size_t index = 0;
    float y = 0;
    for (; index < blocks.size(); ++index) {
        float bottom = y + margin_before(index) + heights[index];
        if (bottom >= from)
            break;
        y = bottom + gap_;
    }

    // From there on the blocks follow their measured heights, so none overlap even
    // when the estimates were off.
    bool changed = false;
    built_.clear();
    std::fill(built_flags_->begin(), built_flags_->end(), false);
    gui::LayoutEngine& engine = window.layout_engine();
    for (; index < blocks.size(); ++index) {
        const float top = y + margin_before(index);
        if (top > to)
            break;
        if (options_.text_registry)
            options_.text_registry->begin_block(index);
        RenderIds ids = RenderIds::for_block(seed_, index);
        gui::AnyElement element = render_block(blocks[index], options_, 0, app, ids);
        gui::LayoutId layout = element.request_layout(window, app);
        const float height = engine.measure(layout, width, std::nullopt).height;
        if (std::abs(height - heights[index]) > kTolerance)
            changed = true;
        heights[index] = height;
        widths[index] = width;
        gui::Point origin { bounds.left(), bounds.top() + top };
        gui::Point laid = engine.bounds(layout).origin;
        window.with_element_offset(origin - laid - window.element_offset(), [&] { element.prepaint(window, app); });
        built_.push_back({ index, std::move(element) });
        (*built_flags_)[index] = true;
        y = top + height + gap_;
    }

    auto& fresh = window.element_state<FreshStates>(gui::ElementId("markdown-lazy-column"));
    const bool was_fresh = std::exchange(heights_->fresh, false);
    fresh.frames = was_fresh ? fresh.frames + 1 : 0;
    if (changed && fresh.frames <= 1)
        window.refresh();
}

void LazyBlockColumn::paint(gui::Bounds, gui::Window& window, gui::App& app)
{
    for (auto& built : built_)
        built.element.paint(window, app);
}

} // namespace gfm_markdown_viewer
