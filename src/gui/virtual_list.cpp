/*
 * Lists that build only the rows in view, with either one height for all rows or a table of
 * heights. Layout builds row 0 of a uniform list to measure it; prepaint settles the scroll
 * offset, finds the visible range, then builds and places those rows; paint draws them and
 * registers the wheel handler. The three must run in that order, as each uses what the one before
 * left in the element. The offset, viewport and content size live in the handle's shared state,
 * which the wheel handler changes between frames.
 */
#include "gui/virtual_list.h"

#include <algorithm>
#include <cmath>

#include "gui/window.h"

namespace gui {

// Keeps running sums, one more than there are rows, so that the last entry is the total height:
// 20, 40, 20 gives 0, 20, 60, 80. A negative height adds nothing, which keeps the sums sorted for
// the search in `row_at`.
RowHeights::RowHeights(std::vector<float> heights)
    : heights_(std::move(heights))
{
    tops_.resize(heights_.size() + 1, 0);
    for (std::size_t i = 0; i < heights_.size(); ++i)
        tops_[i + 1] = tops_[i] + std::max(0.f, heights_[i]);
}

std::size_t RowHeights::row_at(float y) const
{
    if (heights_.empty() || y <= 0)
        return 0;
    // Finds the first top beyond `y` and steps back one. With tops 0, 20, 60, 80, a `y` of 20
    // gives row 1, and 80 or more gives 3, one past the last row. Rows without height are passed
    // over.
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    return std::min(size(), std::size_t(std::max<std::ptrdiff_t>(0, it - tops_.begin() - 1)));
}

// Leaves `heights_` unset, which is how the other methods recognise a uniform list.
VirtualList::VirtualList(ElementId id, std::size_t count, RenderRows render)
    : id_(std::move(id))
    , count_(count)
    , render_(std::move(render))
{
}

// A null table becomes an empty one, so the list still counts as variable, with no rows. `count_`
// must be declared before `heights_` in the class, because the latter moves from the argument.
VirtualList::VirtualList(ElementId id, std::shared_ptr<const RowHeights> heights, RenderRows render)
    : id_(std::move(id))
    , count_(heights ? heights->size() : 0)
    , heights_(heights ? std::move(heights) : std::make_shared<const RowHeights>())
    , render_(std::move(render))
{
}

// An index equal to the count is valid and gives the end of the last row, which `content_height`
// relies on.
float VirtualList::row_top(std::size_t index) const
{
    if (!heights_)
        return float(std::min(index, count_)) * uniform_height_;
    return heights_->top(index);
}

float VirtualList::row_height(std::size_t index) const
{
    return heights_ ? heights_->height(index) : uniform_height_;
}

float VirtualList::content_height() const
{
    return row_top(count_);
}

std::size_t VirtualList::row_at(float y) const
{
    if (heights_)
        return heights_->row_at(y);
    if (count_ == 0 || y <= 0)
        return 0;
    // Past the end this gives the count, not the last row. A height of 0 means not yet measured,
    // and must not be divided by.
    return uniform_height_ > 0 ? std::min(count_, std::size_t(y / uniform_height_)) : 0;
}

LayoutId VirtualList::request_layout(Window& window, App& app)
{
    // The first row, measured at the width the list gets, sets a uniform list's height.
    probe_ = {};
    // Cleared first, so that prepaint cannot take an earlier probe for this pass's row.
    probe_layout_.reset();
    if (!heights_ && count_ > 0) {
        auto rows = render_(0, 1, window, app);
        if (!rows.empty()) {
            probe_ = std::move(rows.front());
            probe_layout_ = probe_.request_layout(window, app);
        }
    }
    LayoutEngine* engine = &window.layout_engine();
    // The callback keeps plain pointers to the element and the engine, so both must stay in place
    // until layout has run.
    auto* self = this;
    const std::optional<LayoutId> probe = probe_layout_;
    layout_id_ = window.request_measured_layout(style_,
        [self, probe, engine](std::optional<float> known_width, std::optional<float> known_height,
            AvailableSpace avail_width, AvailableSpace) -> Size {
            // The first positive height is kept; later calls, perhaps with another width, do not
            // measure again.
            if (probe && self->uniform_height_ <= 0) {
                std::optional<float> width = known_width ? known_width : avail_width.as_definite();
                self->uniform_height_ = engine->measure(*probe, width, std::nullopt).height;
            }
            float width = known_width.value_or(avail_width.as_definite().value_or(0));
            // Asks for the height of the whole content, 200000 for 10000 rows of 20; the list's
            // style has to limit it to a view.
            return { width, known_height.value_or(self->content_height()) };
        });
    return layout_id_;
}

// Applies a pending request once, then limits the offset. A request for a row past the end is
// dropped, and a row already wholly in view moves nothing, whatever the strategy.
void VirtualList::settle_offset(ListScrollHandle::State& state, float viewport) const
{
    if (state.pending) {
        auto [index, strategy] = *state.pending;
        state.pending.reset();
        if (index < count_) {
            float top = row_top(index), bottom = top + row_height(index);
            bool visible = top >= state.scroll_top && bottom <= state.scroll_top + viewport;
            if (!visible) {
                // `Top` moves as little as it can: a row above the view goes to the top edge, one
                // below it to the bottom edge. A row taller than the view shows its start.
                if (strategy == ScrollStrategy::Top)
                    state.scroll_top = top < state.scroll_top || bottom - top > viewport ? top : bottom - viewport;
                else if (strategy == ScrollStrategy::Bottom)
                    state.scroll_top = bottom - viewport;
                else
                    state.scroll_top = top - (viewport - (bottom - top)) / 2;
            }
        }
    }
    // Runs without a request too, since the content may have shrunk or the view grown. The inner
    // maximum keeps the limits in order when the content is shorter than the view.
    state.scroll_top = std::clamp(state.scroll_top, 0.f, std::max(0.f, content_height() - viewport));
}

void VirtualList::prepaint(Bounds bounds, Window& window, App& app)
{
    window.with_element_id(&id_, [&] {
        // Without a tracked handle, the offset is kept as element state under the list's id, so it
        // outlasts this element.
        frame_handle_ = handle_ ? *handle_ : window.element_state<ListScrollHandle>(ElementId("list-scroll"));
        ListScrollHandle::State& state = *frame_handle_.state();
        const float rem = window.rem_size();
        Edges<float> padding { style_.padding.top.to_pixels(rem), style_.padding.right.to_pixels(rem),
            style_.padding.bottom.to_pixels(rem), style_.padding.left.to_pixels(rem) };
        Bounds inner { { bounds.left() + padding.left, bounds.top() + padding.top },
            { std::max(0.f, bounds.size.width - padding.left - padding.right),
                std::max(0.f, bounds.size.height - padding.top - padding.bottom) } };
        // Covers a layout that left the height unmeasured; the range below depends on it.
        if (!heights_ && uniform_height_ <= 0 && probe_layout_)
            uniform_height_ = window.layout_engine().measure(*probe_layout_, inner.size.width, std::nullopt).height;

        // Copied before settling, so that the version rises only on a real change. Views that read
        // the handle compare versions to decide whether they can be reused.
        const ListScrollHandle::State before = state;
        const float viewport = inner.size.height;
        settle_offset(state, viewport);
        state.viewport = viewport;
        state.content = content_height();
        std::size_t first = row_at(state.scroll_top);
        std::size_t last = first;
        // Rows partly in view count: at offset 30, with rows of 20 and a view of 100, the range is
        // 1 to 7, end excluded.
        while (last < count_ && row_top(last) < state.scroll_top + viewport)
            ++last;
        state.visible = { first, last };
        if (state.scroll_top != before.scroll_top || state.viewport != before.viewport
            || state.content != before.content || state.visible != before.visible)
            ++state.version;

        // Row 0 of a uniform list is the row measured in layout, built once.
        const bool probe_shown = probe_layout_ && first == 0 && last > 0;
        rows_.clear();
        if (probe_shown)
            rows_.push_back(std::move(probe_));
        // Starts after the probe if it was taken, so row 0 is not built twice. The rows must come
        // back in index order, because positions below follow from their place in `rows_`.
        if (last > first + rows_.size())
            for (auto& row : render_(first + rows_.size(), last, window, app))
                rows_.push_back(std::move(row));
        hitbox_ = window.insert_hitbox(bounds);
        window.with_content_mask(bounds, [&] {
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                std::size_t index = first + i;
                Point origin { inner.left(), inner.top() + row_top(index) - state.scroll_top };
                const bool measured = probe_shown && i == 0;
                // The probe was laid out before its place was known, so only the other rows are
                // told theirs.
                if (!measured)
                    window.expect_origin(origin);
                LayoutId row = measured ? *probe_layout_ : rows_[i].request_layout(window, app);
                window.expect_origin(std::nullopt);
                // Gives the row the list's width and its height from the list; its bounds are read
                // after this.
                window.layout_engine().measure(row, inner.size.width, row_height(index));
                Bounds laid = window.layout_engine().bounds(row);
                // Shifts the row from where layout put it to its place in the list, less the
                // offset already in force.
                window.with_element_offset(
                    origin - laid.origin - window.element_offset(), [&] { rows_[i].prepaint(window, app); });
            }
        });
        // The view holding the list renders again when the offset changes; its rows are
        // moved (see reused_part.h).
        frame_handle_.note_read();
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
        // Copied into the handler, which runs after paint and must not depend on this element.
        Hitbox hitbox = *hitbox_;
        auto state = frame_handle_.state();
        window.on_mouse_event<ScrollWheelEvent>([hitbox, state](
                                                    const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App&) {
            if (phase != DispatchPhase::Bubble || !hitbox.is_hovered(w) || e.touch_phase != TouchPhase::Moved)
                return;
            float delta = e.delta.pixels(w.line_height()).y;
            // A negative delta scrolls towards the end: -20 adds 20 to the offset. The limits are
            // those stored by the last prepaint.
            float next = std::clamp(state->scroll_top - delta, 0.f, std::max(0.f, state->content - state->viewport));
            // At either end the event is left to go on, so that an outer scroller can take it.
            if (next == state->scroll_top)
                return;
            state->scroll_top = next;
            // Marks the change for views that read the handle, as prepaint will find the offset
            // already moved.
            ++state->version;
            w.redraw_scrolled();
            w.stop_propagation();
        });
    });
}

} // namespace gui
