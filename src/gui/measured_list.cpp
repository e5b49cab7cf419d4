#include "gui/measured_list.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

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
// An offset past any end: the container clamps it to its last position.
constexpr float kPastTheEnd = -std::numeric_limits<float>::max();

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

void ListState::forget_heights(std::size_t count)
{
    inner_->heights.assign(count, kUnknown);
    inner_->widths.assign(count, 0);
    inner_->measured_sum = 0;
    inner_->measured_count = 0;
    inner_->built = { 0, 0 };
}

void ListState::reset(std::size_t count)
{
    forget_heights(count);
    Inner& inner = *inner_;
    inner.keys.clear();
    inner.anchor = {};
    inner.seen_offset.reset();
    inner.scroll.set_offset({ inner.scroll.offset().x, 0 });
}

void ListState::set_row_keys(std::vector<std::uint64_t> keys)
{
    Inner& inner = *inner_;
    if (keys == inner.keys && keys.size() == inner.heights.size())
        return;
    std::unordered_map<std::uint64_t, std::size_t> before;
    before.reserve(inner.keys.size());
    for (std::size_t i = 0; i < inner.keys.size() && i < inner.heights.size(); ++i)
        before.emplace(inner.keys[i], i);
    std::unordered_map<std::uint64_t, std::size_t> now;
    now.reserve(keys.size());
    std::vector<float> heights(keys.size(), kUnknown);
    std::vector<float> widths(keys.size(), 0);
    double sum = 0;
    std::size_t measured = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        now.emplace(keys[i], i);
        auto found = before.find(keys[i]);
        if (found == before.end())
            continue;
        heights[i] = inner.heights[found->second];
        widths[i] = inner.widths[found->second];
        if (!std::isnan(heights[i])) {
            sum += heights[i];
            ++measured;
        }
    }

    // The row at the top of the view stays where it is; when it went, the first one after
    // it that stayed keeps its place on screen instead.
    std::optional<std::size_t> row;
    float gone = 0;
    for (std::size_t i = inner.anchor.row; i < inner.keys.size() && !row; ++i) {
        if (auto found = now.find(inner.keys[i]); found != now.end())
            row = found->second;
        else
            gone += row_height(i);
    }
    if (row) {
        inner.anchor.row = *row;
        inner.anchor.offset -= gone;
    } else if (!inner.keys.empty())
        inner.anchor = { keys.empty() ? 0 : keys.size() - 1, 0, inner.anchor.at_end };
    else
        inner.anchor.row = std::min(inner.anchor.row, keys.empty() ? 0 : keys.size() - 1);

    inner.heights = std::move(heights);
    inner.widths = std::move(widths);
    inner.keys = std::move(keys);
    inner.measured_sum = sum;
    inner.measured_count = measured;
    inner.built = { 0, 0 };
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
    return top_of(state_.count());
}

float MeasuredList::top_of(std::size_t index) const
{
    float top = 0;
    for (std::size_t i = 0; i < index && i < state_.count(); ++i)
        top += used_height(i);
    return top;
}

LayoutId MeasuredList::request_layout(Window& window, App&)
{
    // The container's offset follows the anchor, with the heights known now; an offset
    // that changed since the last frame was a scroll, which moves the anchor instead.
    ListState::Inner& inner = *state_.inner_;
    inner.asked_offset.reset();
    inner.scrolled = false;
    if (inner.seen_offset) {
        const Point current = inner.scroll.offset();
        if (current.y != *inner.seen_offset) {
            inner.scrolled = true;
        } else if (inner.anchor.at_end) {
            inner.scroll.set_offset({ current.x, kPastTheEnd });
        } else {
            const float asked = -(inner.origin + top_of(inner.anchor.row) + inner.anchor.offset);
            inner.scroll.set_offset({ current.x, asked });
            inner.asked_offset = asked;
        }
    }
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
    const std::size_t count = state_.count();
    const float width = bounds.size.width;
    // The container tracking the handle was prepainted just before this list: its bounds
    // and its (clamped) offset are this frame's.
    const Bounds container = inner.scroll.bounds();
    const bool tracked = container.size.height > 0;
    const Bounds visible = tracked ? container : window.content_mask().value_or(Bounds { {}, window.viewport_size() });
    const float view_top = visible.top() - bounds.top();
    const float view_bottom = visible.bottom() - bounds.top();
    const float from = view_top - inner.overdraw;
    const float to = view_bottom + inner.overdraw;

    ListState::Anchor& anchor = inner.anchor;
    const float applied = tracked ? inner.scroll.offset().y : 0.f;
    const float max_scroll = tracked ? -inner.scroll.max_offset().y : 0.f;
    const bool moved = !tracked || inner.scrolled
        || (!anchor.at_end && inner.asked_offset && std::abs(*inner.asked_offset - applied) > kTolerance);
    if (tracked)
        inner.origin = -applied - view_top;
    if (moved) {
        // A scroll (or a clamp): the view now holds on to the row at its top, or to the
        // end when it went all the way there.
        anchor.at_end = tracked && max_scroll > kTolerance && -applied >= max_scroll - kTolerance;
        float y = 0;
        std::size_t row = 0;
        while (row + 1 < count && y + used_height(row) <= view_top)
            y += used_height(row++);
        anchor.row = row;
        anchor.offset = view_top - y;
    }

    bool changed = false;
    built_.clear();
    LayoutEngine& engine = window.layout_engine();
    struct Placed {
        std::size_t index;
        float top;
        float height;
    };
    std::vector<Placed> placed;
    // Places row `index` with its top (`downward`) or its bottom at `edge` and returns its
    // height. The overdraw is there to learn heights ahead of the view: a row outside the
    // view whose height is known at this width is passed over, not built again.
    auto place = [&](std::size_t index, float edge, bool downward) -> float {
        const float known = inner.heights[index];
        if (!std::isnan(known) && inner.widths[index] == width) {
            const float top = downward ? edge : edge - known;
            if (top + known < view_top || top > view_bottom) {
                placed.push_back({ index, top, known });
                return known;
            }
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
        const float top = downward ? edge : edge - height;
        const Point origin { bounds.left(), bounds.top() + top };
        const Point laid = engine.bounds(layout).origin;
        window.with_element_offset(origin - laid - window.element_offset(), [&] { row.prepaint(window, app); });
        built_.push_back(std::move(row));
        placed.push_back({ index, top, height });
        return height;
    };

    // Rows in view follow their measured heights from the anchor outwards, so none
    // overlap when an estimate was off and the anchor stays where the reader saw it.
    std::size_t first = 0, last = 0;
    if (count > 0 && anchor.at_end && max_scroll > kTolerance) {
        float y = std::min(view_bottom, bounds.size.height);
        std::size_t index = count;
        while (index > 0 && y >= from)
            y -= place(--index, y, false);
        first = index;
        last = count;
    } else if (count > 0) {
        const std::size_t start = std::min(anchor.row, count - 1);
        const float top = view_top - anchor.offset;
        float y = top;
        std::size_t index = start;
        for (; index < count && y <= to; ++index)
            y += place(index, y, true);
        last = index;
        y = top;
        index = start;
        while (index > 0 && y >= from)
            y -= place(--index, y, false);
        first = index;
    }
    inner.built = { first, last };

    // The row now at the top of the view, for the next frame.
    std::ranges::sort(placed, {}, &Placed::index);
    for (const Placed& p : placed)
        if (p.top + p.height > view_top) {
            anchor.row = p.index;
            anchor.offset = view_top - p.top;
            break;
        }
    if (tracked)
        inner.seen_offset = applied;
    inner.asked_offset.reset();
    inner.scrolled = false;

    auto& settle = window.element_state<SettleFrames>(ElementId("measured-list", std::int64_t(std::uintptr_t(&inner))));
    settle.frames = changed ? settle.frames + 1 : 0;
    // The heights learnt move what the views around the list laid out: those render again
    // next frame, while rows that kept their content (reused parts) are still reused and
    // moved, so a scroll that brings new rows in does not paint the whole window again.
    if (changed && settle.frames <= kMaxSettleFrames)
        window.redraw_around();
}

void MeasuredList::paint(Bounds, Window& window, App& app)
{
    for (auto& row : built_)
        row.paint(window, app);
}

} // namespace gui
