#include "gui/virtual_list.h"

#include <algorithm>
#include <cmath>

#include "gui/window.h"

namespace gui {

VirtualList::VirtualList(ElementId id, std::size_t count, RenderRows render)
    : id_(std::move(id))
    , count_(count)
    , render_(std::move(render))
{
}

VirtualList::VirtualList(ElementId id, std::vector<float> heights, RenderRows render)
    : id_(std::move(id))
    , count_(heights.size())
    , heights_(std::move(heights))
    , uniform_(false)
    , render_(std::move(render))
{
    tops_.resize(heights_.size() + 1, 0);
    for (std::size_t i = 0; i < heights_.size(); ++i)
        tops_[i + 1] = tops_[i] + std::max(0.f, heights_[i]);
}

float VirtualList::row_top(std::size_t index) const
{
    if (uniform_)
        return float(index) * uniform_height_;
    return tops_[std::min(index, count_)];
}

float VirtualList::row_height(std::size_t index) const
{
    return uniform_ ? uniform_height_ : heights_[index];
}

float VirtualList::content_height() const
{
    return row_top(count_);
}

std::size_t VirtualList::row_at(float y) const
{
    if (count_ == 0 || y <= 0)
        return 0;
    if (uniform_)
        return uniform_height_ > 0 ? std::min(count_, std::size_t(y / uniform_height_)) : 0;
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return std::min(count_, std::size_t(std::max<std::ptrdiff_t>(0, it - tops_.begin() - 1)));
}

LayoutId VirtualList::request_layout(Window& window, App& app)
{
    // The first row, measured at the width the list gets, sets a uniform list's height.
    std::optional<LayoutId> probe;
    if (uniform_ && count_ > 0) {
        auto rows = render_(0, 1, window, app);
        if (!rows.empty()) {
            rows_ = std::move(rows);
            probe = rows_.front().request_layout(window, app);
        }
    }
    float padding
        = style_.padding.top.to_pixels(window.rem_size()) + style_.padding.bottom.to_pixels(window.rem_size());
    LayoutEngine* engine = &window.layout_engine();
    auto* self = this;
    layout_id_ = window.request_measured_layout(style_,
        [self, probe, engine, padding](std::optional<float> known_width, std::optional<float> known_height,
            AvailableSpace avail_width, AvailableSpace) -> Size {
            if (probe && self->uniform_height_ <= 0) {
                std::optional<float> width = known_width ? known_width : avail_width.as_definite();
                self->uniform_height_ = engine->measure(*probe, width, std::nullopt).height;
            }
            float width = known_width.value_or(avail_width.as_definite().value_or(0));
            (void)padding;
            return { width, known_height.value_or(self->content_height()) };
        });
    return layout_id_;
}

void VirtualList::prepaint(Bounds bounds, Window& window, App& app)
{
    window.with_element_id(&id_, [&] {
        frame_handle_ = handle_ ? *handle_ : window.element_state<ListScrollHandle>(ElementId("list-scroll"));
        auto state = frame_handle_.state();
        const float rem = window.rem_size();
        Edges<float> padding { style_.padding.top.to_pixels(rem), style_.padding.right.to_pixels(rem),
            style_.padding.bottom.to_pixels(rem), style_.padding.left.to_pixels(rem) };
        padding_top_ = padding.top;
        Bounds inner { { bounds.left() + padding.left, bounds.top() + padding.top },
            { std::max(0.f, bounds.size.width - padding.left - padding.right),
                std::max(0.f, bounds.size.height - padding.top - padding.bottom) } };
        if (uniform_ && uniform_height_ <= 0 && !rows_.empty())
            uniform_height_
                = window.layout_engine().measure(rows_.front().layout_id(), inner.size.width, std::nullopt).height;

        const float content = content_height();
        const float viewport = inner.size.height;
        if (state->pending) {
            auto [index, strategy] = *state->pending;
            state->pending.reset();
            if (index < count_) {
                float top = row_top(index), bottom = top + row_height(index);
                bool visible = top >= state->scroll_top && bottom <= state->scroll_top + viewport;
                if (!visible) {
                    if (strategy == ScrollStrategy::Top)
                        state->scroll_top
                            = top < state->scroll_top || bottom - top > viewport ? top : bottom - viewport;
                    else if (strategy == ScrollStrategy::Bottom)
                        state->scroll_top = bottom - viewport;
                    else
                        state->scroll_top = top - (viewport - (bottom - top)) / 2;
                }
            }
        }
        state->scroll_top = std::clamp(state->scroll_top, 0.f, std::max(0.f, content - viewport));
        state->viewport = viewport;
        state->content = content;

        std::size_t first = row_at(state->scroll_top);
        std::size_t last = first;
        while (last < count_ && row_top(last) < state->scroll_top + viewport)
            ++last;
        state->visible = { first, last };
        first_row_ = first;

        rows_ = last > first ? render_(first, last, window, app) : std::vector<AnyElement> {};
        hitbox_ = window.insert_hitbox(bounds);
        window.with_content_mask(bounds, [&] {
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                std::size_t index = first + i;
                LayoutId row = rows_[i].request_layout(window, app);
                window.layout_engine().measure(row, inner.size.width, row_height(index));
                Bounds laid = window.layout_engine().bounds(row);
                Point origin { inner.left(), inner.top() + row_top(index) - state->scroll_top };
                window.with_element_offset(
                    origin - laid.origin - window.element_offset(), [&] { rows_[i].prepaint(window, app); });
            }
        });
    });
}

void VirtualList::paint(Bounds bounds, Window& window, App& app)
{
    window.with_element_id(&id_, [&] {
        window.begin_record(id_, bounds);
        window.with_content_mask(bounds, [&] {
            for (auto& row : rows_)
                row.paint(window, app);
        });
        window.end_record();
        if (!hitbox_)
            return;
        Hitbox hitbox = *hitbox_;
        auto state = frame_handle_.state();
        window.on_mouse_event<ScrollWheelEvent>([hitbox, state](
                                                    const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
            if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w) || e.touch_phase != TouchPhase::Moved)
                return;
            float delta = e.delta.pixels(w.line_height()).y;
            float next = std::clamp(state->scroll_top - delta, 0.f, std::max(0.f, state->content - state->viewport));
            if (next == state->scroll_top)
                return;
            state->scroll_top = next;
            w.refresh();
            w.stop_propagation();
        });
    });
}

} // namespace gui
