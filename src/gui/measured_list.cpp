#include "gui/measured_list.h"

#include <cmath>
#include <limits>

#include "gui/layout.h"
#include "gui/window.h"

namespace gui {
namespace {

constexpr float kUnknown = std::numeric_limits<float>::quiet_NaN();
// A measured height this close to the one used needs no new frame.
constexpr float kTolerance = 0.5f;
// Frames in a row that may follow a change of measured heights; a row whose height
// keeps changing (an animation) must not ask for frames forever.
constexpr int kMaxSettleFrames = 2;

struct SettleFrames {
    int frames = 0;
};

} // namespace

ListState::ListState(float overdraw, float estimated_row_height)
    : inner_(std::make_shared<Inner>())
{
    inner_->overdraw = overdraw;
    inner_->estimate = estimated_row_height;
}

void ListState::reset(std::size_t count)
{
    inner_->heights.assign(count, kUnknown);
    inner_->widths.assign(count, 0);
    inner_->measured_sum = 0;
    inner_->measured_count = 0;
    inner_->built = { 0, 0 };
}

void ListState::remeasure(std::size_t index)
{
    if (index >= inner_->heights.size() || std::isnan(inner_->heights[index]))
        return;
    inner_->measured_sum -= inner_->heights[index];
    --inner_->measured_count;
    inner_->heights[index] = kUnknown;
}

float ListState::row_height(std::size_t index) const
{
    const float height = inner_->heights[index];
    if (!std::isnan(height))
        return height;
    if (inner_->measured_count > 0)
        return float(inner_->measured_sum / double(inner_->measured_count));
    return inner_->estimate;
}

MeasuredList::MeasuredList(ListState state, RenderListRow render)
    : state_(std::move(state))
    , render_(std::move(render))
{
}

float MeasuredList::used_height(std::size_t index) const
{
    return state_.row_height(index);
}

float MeasuredList::total_height() const
{
    float total = 0;
    for (std::size_t i = 0; i < state_.count(); ++i)
        total += used_height(i);
    return total;
}

LayoutId MeasuredList::request_layout(Window& window, App&)
{
    auto* self = this;
    return window.request_measured_layout(Style {},
        [self](std::optional<float> known_width, std::optional<float> known_height, AvailableSpace avail_width,
            AvailableSpace) -> Size {
            std::optional<float> width = known_width ? known_width : avail_width.as_definite();
            return { width.value_or(0.f), known_height.value_or(self->total_height()) };
        });
}

void MeasuredList::prepaint(Bounds bounds, Window& window, App& app)
{
    ListState::Inner& inner = *state_.inner_;
    const float width = bounds.size.width;
    const Bounds visible = window.content_mask().value_or(Bounds { {}, window.viewport_size() });
    const float view_top = visible.top() - bounds.top();
    const float view_bottom = visible.bottom() - bounds.top();
    const float from = view_top - inner.overdraw;
    const float to = view_bottom + inner.overdraw;

    std::size_t index = 0;
    float y = 0;
    for (; index < state_.count(); ++index) {
        const float bottom = y + used_height(index);
        if (bottom >= from)
            break;
        y = bottom;
    }

    // Rows in view follow their measured heights, so none overlap when an estimate was off.
    bool changed = false;
    built_.clear();
    LayoutEngine& engine = window.layout_engine();
    const std::size_t first = index;
    for (; index < state_.count() && y <= to; ++index) {
        // The overdraw is there to learn heights ahead of the view: a row outside the view
        // whose height is known at this width is passed over, not built again.
        const float known = inner.heights[index];
        if (!std::isnan(known) && inner.widths[index] == width && (y + known < view_top || y > view_bottom)) {
            y += known;
            continue;
        }
        AnyElement row = render_(index, window, app);
        const LayoutId layout = row.request_layout(window, app);
        const float height = engine.measure(layout, width, std::nullopt).height;
        float& stored = inner.heights[index];
        if (std::isnan(stored)) {
            changed = true;
            ++inner.measured_count;
        } else {
            changed = changed || std::abs(stored - height) > kTolerance || inner.widths[index] != width;
            inner.measured_sum -= stored;
        }
        stored = height;
        inner.widths[index] = width;
        inner.measured_sum += height;
        const Point origin { bounds.left(), bounds.top() + y };
        const Point laid = engine.bounds(layout).origin;
        window.with_element_offset(origin - laid - window.element_offset(), [&] { row.prepaint(window, app); });
        built_.push_back(std::move(row));
        y += height;
    }
    inner.built = { first, index };

    auto& settle = window.element_state<SettleFrames>(ElementId("measured-list", std::int64_t(std::uintptr_t(&inner))));
    settle.frames = changed ? settle.frames + 1 : 0;
    if (changed && settle.frames <= kMaxSettleFrames)
        window.refresh();
}

void MeasuredList::paint(Bounds, Window& window, App& app)
{
    for (auto& row : built_)
        row.paint(window, app);
}

} // namespace gui
