#pragma once

// Virtual lists: only the rows in view are built each frame. A uniform list measures its
// first row and gives every row that height; a variable list takes the row heights from
// the caller, who may keep them between renders (`RowHeights`). Both scroll vertically and
// keep their offset in a `ListScrollHandle` (or under their id when none is given).
//
// A scroll is a change of the handle, as with a scroll container's `ScrollHandle`: the
// views that read the handle (the one holding the list, a scrollbar's) render again, and
// rows reused from the last frame (rows built as reused parts, see reused_part.h) are
// moved to where the new offset puts them; only rows coming into view are built.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/input_events.h"
#include "gui/scroll_handle.h"
#include "gui/style.h"
#include "gui/window.h"

namespace gui {

enum class ScrollStrategy : std::uint8_t {
    Top, // the least move that shows the row: a row above the view comes to its top
         // edge, a row below to its bottom edge (its top edge when taller than the view)
    Center, // the row in the middle
    Bottom, // the row's bottom at the bottom of the view
};

class ListScrollHandle {
public:
    // Brings row `index` into view on the next frame; nothing moves when the row is
    // already fully visible.
    void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::Top) const
    {
        state_->pending = { index, strategy };
        ++state_->version;
    }
    // Distance scrolled from the top (≥ 0).
    float scroll_top() const
    {
        note_read();
        return state_->scroll_top;
    }
    // Clamped on the next frame; a caller outside a frame asks for one with
    // `Window::redraw_scrolled()`.
    void set_scroll_top(float top) const
    {
        if (top == state_->scroll_top)
            return;
        state_->scroll_top = top;
        ++state_->version;
    }
    // Height of the view and of all rows, as of the last frame.
    float viewport_height() const
    {
        note_read();
        return state_->viewport;
    }
    float content_height() const
    {
        note_read();
        return state_->content;
    }
    // First and one-past-last rows in view last frame.
    std::pair<std::size_t, std::size_t> visible_range() const
    {
        note_read();
        return state_->visible;
    }
    // Changes whenever anything above changes, or a row is asked into view.
    std::uint64_t version() const { return state_->version; }
    bool operator==(const ListScrollHandle& other) const { return state_ == other.state_; }

    // Framework: the list element's state (who changes it counts the change in `version`),
    // and the read it notes for the view it sits in.
    struct State {
        float scroll_top = 0;
        float viewport = 0;
        float content = 0;
        std::pair<std::size_t, std::size_t> visible { 0, 0 };
        std::optional<std::pair<std::size_t, ScrollStrategy>> pending;
        std::uint64_t version = 0;
    };
    std::shared_ptr<State> state() const { return state_; }
    void note_read() const { note_scroll_read(ScrollVersion(state_, &state_->version)); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The heights of a variable list's rows and the top of each, summed once: a list that
// keeps one between renders gives its rows without adding them up every frame.
class RowHeights {
public:
    RowHeights() = default;
    explicit RowHeights(std::vector<float> heights);
    std::size_t size() const { return heights_.size(); }
    float height(std::size_t index) const { return heights_[index]; }
    // The top of row `index` (the total height at `size()`); negative heights count as 0.
    float top(std::size_t index) const { return tops_[std::min(index, heights_.size())]; }
    // The row whose span holds `y` (the last row below the end).
    std::size_t row_at(float y) const;

private:
    std::vector<float> heights_;
    std::vector<float> tops_ { 0.f };
};

// Builds the rows [start, end).
using RenderRows = std::function<std::vector<AnyElement>(std::size_t start, std::size_t end, Window&, App&)>;

class VirtualList final : public Element, public Styled<VirtualList> {
public:
    // Rows of one height, measured from row 0.
    VirtualList(ElementId id, std::size_t count, RenderRows render);
    // Rows of the given heights.
    VirtualList(ElementId id, std::shared_ptr<const RowHeights> heights, RenderRows render);

    Style& style() { return style_; }
    VirtualList&& track_scroll(const ListScrollHandle& handle)
    {
        handle_ = handle;
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    float row_top(std::size_t index) const;
    float row_height(std::size_t index) const;
    std::size_t row_at(float y) const;
    float content_height() const;
    // Applies a pending scroll and clamps the offset for a view of `viewport` px.
    void settle_offset(ListScrollHandle::State& state, float viewport) const;

    ElementId id_;
    std::size_t count_ = 0;
    std::shared_ptr<const RowHeights> heights_; // null for a uniform list
    float uniform_height_ = 0;
    RenderRows render_;
    Style style_;
    std::optional<ListScrollHandle> handle_;

    // Per frame. A uniform list's first row, built to measure it, is also its row 0.
    LayoutId layout_id_ = 0;
    AnyElement probe_;
    std::optional<LayoutId> probe_layout_;
    std::vector<AnyElement> rows_;
    ListScrollHandle frame_handle_;
    std::optional<Hitbox> hitbox_;
};

inline VirtualList uniform_list(ElementId id, std::size_t count, RenderRows render)
{
    return VirtualList(std::move(id), count, std::move(render));
}
inline VirtualList variable_list(ElementId id, std::shared_ptr<const RowHeights> heights, RenderRows render)
{
    return VirtualList(std::move(id), std::move(heights), std::move(render));
}
inline VirtualList variable_list(ElementId id, std::vector<float> heights, RenderRows render)
{
    return variable_list(std::move(id), std::make_shared<const RowHeights>(std::move(heights)), std::move(render));
}

} // namespace gui
