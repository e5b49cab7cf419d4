#pragma once

// A column of rows of different heights of which only those in view, plus an overdraw
// margin, are built, laid out and painted each frame. Row heights are measured as rows
// are built and kept in the list's state between frames; a row never built counts with
// the mean of the measured ones (or an estimate before any). A row whose measured height
// differs from the one used asks for another frame. Put the list inside a vertical
// scroll container, which keeps the scroll position.
//
//   ListState state(300);                     // kept by the page
//   if (state.count() != rows) state.reset(rows);
//   div().overflow_y_scroll().child(gui::list(state, [&](std::size_t i, Window&, App&) { ... }));
//
// UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "gui/element.h"

namespace gui {

class ListState {
public:
    // No rows; `overdraw` px are built beyond each edge of the view.
    explicit ListState(float overdraw = 300, float estimated_row_height = 48);

    [[nodiscard]] std::size_t count() const { return inner_->heights.size(); }
    // `count` rows, every height forgotten.
    void reset(std::size_t count);
    // Forgets one row's height (its content changed).
    void remeasure(std::size_t index);
    // The height a row counts with now.
    [[nodiscard]] float row_height(std::size_t index) const;
    [[nodiscard]] float overdraw() const { return inner_->overdraw; }
    // Rows in or near the view in the last frame: [first, last); those outside the view
    // whose height was known were passed over.
    [[nodiscard]] std::pair<std::size_t, std::size_t> built_range() const { return inner_->built; }

private:
    friend class MeasuredList;
    struct Inner {
        std::vector<float> heights; // NaN: never measured
        std::vector<float> widths; // the width each was measured at
        float overdraw = 300;
        float estimate = 48;
        double measured_sum = 0;
        std::size_t measured_count = 0;
        std::pair<std::size_t, std::size_t> built { 0, 0 };
    };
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

    ListState state_;
    RenderListRow render_;
    std::vector<AnyElement> built_;
};

inline MeasuredList list(ListState state, RenderListRow render)
{
    return MeasuredList(std::move(state), std::move(render));
}

} // namespace gui
