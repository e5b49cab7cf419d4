#pragma once

// Virtual lists: only the rows in view are built each frame. A uniform list measures its
// first row and gives every row that height; a variable list takes the row heights from
// the caller (rebuilt every render). Both scroll vertically and keep their offset in a
// `ListScrollHandle` (or under their id when none is given).

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/input_events.h"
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
    }
    // Distance scrolled from the top (≥ 0).
    float scroll_top() const { return state_->scroll_top; }
    void set_scroll_top(float top) const { state_->scroll_top = top; }
    // Height of the view and of all rows, as of the last frame.
    float viewport_height() const { return state_->viewport; }
    float content_height() const { return state_->content; }
    // First and one-past-last rows in view last frame.
    std::pair<std::size_t, std::size_t> visible_range() const { return state_->visible; }
    bool operator==(const ListScrollHandle& other) const { return state_ == other.state_; }

    struct State {
        float scroll_top = 0;
        float viewport = 0;
        float content = 0;
        std::pair<std::size_t, std::size_t> visible { 0, 0 };
        std::optional<std::pair<std::size_t, ScrollStrategy>> pending;
    };
    std::shared_ptr<State> state() const { return state_; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Builds the rows [start, end).
using RenderRows = std::function<std::vector<AnyElement>(std::size_t start, std::size_t end, Window&, App&)>;

class VirtualList final : public Element, public Styled<VirtualList> {
public:
    // Rows of one height, measured from row 0.
    VirtualList(ElementId id, std::size_t count, RenderRows render);
    // Rows of the given heights.
    VirtualList(ElementId id, std::vector<float> heights, RenderRows render);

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

    ElementId id_;
    std::size_t count_ = 0;
    std::vector<float> heights_;
    std::vector<float> tops_; // prefix sums of variable heights
    bool uniform_ = true;
    float uniform_height_ = 0;
    RenderRows render_;
    Style style_;
    std::optional<ListScrollHandle> handle_;

    // Per frame.
    LayoutId layout_id_ = 0;
    std::vector<AnyElement> rows_;
    std::size_t first_row_ = 0;
    ListScrollHandle frame_handle_;
    std::optional<Hitbox> hitbox_;
    float padding_top_ = 0;
};

inline VirtualList uniform_list(ElementId id, std::size_t count, RenderRows render)
{
    return VirtualList(std::move(id), count, std::move(render));
}
inline VirtualList variable_list(ElementId id, std::vector<float> heights, RenderRows render)
{
    return VirtualList(std::move(id), std::move(heights), std::move(render));
}

} // namespace gui
