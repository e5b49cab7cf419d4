#pragma once

// A column of rows of different heights of which only those in view, plus an overdraw
// margin, are built, laid out and painted each frame. Row heights are measured as rows
// are built and kept in the list's state between frames; a row never built counts with
// the mean of the measured ones (or an estimate before any). A row whose measured height
// differs from the one used asks for another frame. Put the list inside a vertical
// scroll container that tracks the state's scroll handle.
//
// The view is held by what it shows, not by a pixel offset: the row at its top and how
// far into that row it is, or the end of the list once the reader scrolled there. Rows
// above that come, go or change height, and rows measured for the first time, leave the
// rows in view where they are on screen (and the end in view at the end); the container's
// offset is derived again from that anchor at every frame. A scroll by the container
// (wheel, scroll bar, keys) sets a new anchor.
//
//   ListState state(300);                     // kept by the page
//   state.set_row_keys(keys);                 // whenever the rows change
//   div().overflow_y_scroll().track_scroll(state.scroll_handle())
//        .child(gui::list(state, [&](std::size_t i, Window&, App&) { ... }));
//
// Without the handle tracked by its container, the list still builds only the rows in
// view, but keeps no anchor. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/scroll_handle.h"

namespace gui {

class ListState {
public:
    // No rows; `overdraw` px are built beyond each edge of the view.
    explicit ListState(float overdraw = 300, float estimated_row_height = 48);

    [[nodiscard]] std::size_t count() const { return inner_->heights.size(); }
    // A new list of `count` rows: every height forgotten, the view at its top.
    void reset(std::size_t count);
    // The same list with its rows now those of `keys`, one key per row identifying it
    // (unique): a row whose key was there keeps its height, and the view keeps the row it
    // showed at its top (when that row went, the first one after it that stayed).
    void set_row_keys(std::vector<std::uint64_t> keys);
    // Forgets one row's height (its content changed).
    void remeasure(std::size_t index);
    // The height a row counts with now.
    [[nodiscard]] float row_height(std::size_t index) const;
    [[nodiscard]] float overdraw() const { return inner_->overdraw; }
    // Rows in or near the view in the last frame: [first, last); those outside the view
    // whose height was known were passed over.
    [[nodiscard]] std::pair<std::size_t, std::size_t> built_range() const { return inner_->built; }

    // The scroll position of the container the list sits in, which tracks it.
    [[nodiscard]] const ScrollHandle& scroll_handle() const { return inner_->scroll; }
    // What the view holds on to: the row at its top and how far into it the view starts,
    // or the end of the list.
    struct Anchor {
        std::size_t row = 0;
        float offset = 0;
        bool at_end = false;
        bool operator==(const Anchor&) const = default;
    };
    [[nodiscard]] Anchor anchor() const { return inner_->anchor; }

private:
    friend class MeasuredList;
    struct Inner {
        std::vector<float> heights; // NaN: never measured
        std::vector<float> widths; // the width each was measured at
        std::vector<std::uint64_t> keys; // empty when the rows have none
        float overdraw = 300;
        float estimate = 48;
        double measured_sum = 0;
        std::size_t measured_count = 0;
        std::pair<std::size_t, std::size_t> built { 0, 0 };
        ScrollHandle scroll;
        Anchor anchor;
        // The container's offset after the last frame (none before the first one that
        // tracked it): another one at the next frame is a scroll.
        std::optional<float> seen_offset;
        // The offset this frame's layout asked for, when it derived one from the anchor.
        std::optional<float> asked_offset;
        bool scrolled = false;
        // The list's top within the container's content, as of the last frame.
        float origin = 0;
    };
    void forget_heights(std::size_t count);
    std::shared_ptr<Inner> inner_;
};

using RenderListRow = std::function<AnyElement(std::size_t index, Window& window, App& app)>;

class MeasuredList final : public Element {
public:
    MeasuredList(ListState state, RenderListRow render);

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    float used_height(std::size_t index) const;
    float total_height() const;
    float top_of(std::size_t index) const;

    ListState state_;
    RenderListRow render_;
    std::vector<AnyElement> built_;
};

inline MeasuredList list(ListState state, RenderListRow render)
{
    return MeasuredList(std::move(state), std::move(render));
}

} // namespace gui
