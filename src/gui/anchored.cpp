/*
 * Places overlays in two steps: the layout request asks for a node that stands in for the overlay
 * in the tree, and prepaint decides where the content really goes. A deferred child is handed to
 * the window to be drawn later. Anchored children are measured at their own size, placed in window
 * coordinates by one of two functions that depend only on their arguments, and moved there by an
 * element offset. Prepaint finds each child's layout id by index, so the layout request must have
 * run first.
 */
#include "gui/anchored.h"

#include <algorithm>
#include <limits>

#include "gui/window.h"

namespace gui {

LayoutId Deferred::request_layout(Window& window, App&)
{
    Style style;
    return window.request_layout(style, {});
}

void Deferred::prepaint(Bounds bounds, Window& window, App&)
{
    // The child is moved out, so this element gives it up at its first prepaint; an empty child
    // defers nothing.
    if (child_)
        window.defer_draw(std::move(child_), bounds.origin, priority_);
}

LayoutId Anchored::request_layout(Window& window, App& app)
{
    // Cleared first, so that ids and children keep matching by index if layout is requested again.
    child_ids_.clear();
    for (auto& child : children_)
        child_ids_.push_back(child.request_layout(window, app));
    // The children keep their own sizes (measured in prepaint); the anchor takes no space.
    Style style;
    return window.request_measured_layout(style, [](auto, auto, auto, auto) { return Size {}; });
}

namespace {

bool is_left(Corner c)
{
    return c == Corner::TopLeft || c == Corner::BottomLeft;
}
bool is_top(Corner c)
{
    return c == Corner::TopLeft || c == Corner::TopRight;
}

// Start along the vertical axis: after the anchor, or ending where it starts.
float place_on_axis(bool after, float anchor_start, float anchor_end, float size, float offset)
{
    // With an anchor at 280, size 50 and a gap of 8, after gives 288; before, with the gap
    // mirrored to -8, gives 280 - 8 - 50 = 222.
    return after ? anchor_end + offset : anchor_start + offset - size;
}

// Start along the horizontal axis: aligned with the anchor's left or right edge.
float align_on_axis(bool left, float anchor_start, float anchor_end, float size, float offset)
{
    return left ? anchor_start + offset : anchor_end + offset - size;
}

bool overflows(float start, float size, float limit)
{
    // Touching the edge exactly still fits: 350 + 50 in a window of 400 is no overflow.
    return start < 0 || start + size > limit;
}

// Shifts inside [0, limit]; something larger than the limit keeps its start in view.
float snap(float start, float size, float limit)
{
    // The outer max decides when both bounds clash: 500 wide in 400 gives min(200, -100) = -100,
    // then 0.
    return std::max(0.f, std::min(start, limit - size));
}

} // namespace

Bounds place_anchored(Size size, Bounds anchor, Corner corner, Point offset, Size window, AnchoredFit fit)
{
    bool left = is_left(corner);
    bool top = is_top(corner);
    float x = align_on_axis(left, anchor.left(), anchor.right(), size.width, offset.x);
    float y = place_on_axis(top, anchor.top(), anchor.bottom(), size.height, offset.y);
    // Each axis switches on its own, and only if the other side fits completely. For an anchor
    // from 130 to 170, height 200, gap 4 and a window of 300, below starts at 174 and above at
    // -74; neither fits, so 174 stays and the snap makes it 100.
    if (fit.switch_anchor) {
        if (overflows(x, size.width, window.width)) {
            float other = align_on_axis(!left, anchor.left(), anchor.right(), size.width, -offset.x);
            if (!overflows(other, size.width, window.width))
                x = other;
        }
        if (overflows(y, size.height, window.height)) {
            float other = place_on_axis(!top, anchor.top(), anchor.bottom(), size.height, -offset.y);
            if (!overflows(other, size.height, window.height))
                y = other;
        }
    }
    if (fit.snap_to_window) {
        x = snap(x, size.width, window.width);
        y = snap(y, size.height, window.height);
    }
    return { { x, y }, size };
}

Bounds place_beside(Size size, Bounds owner, Point pointer, Size window, const std::function<float(Bounds)>& covered)
{
    // Up to this far on each side of the pointer counts as the owner.
    constexpr float kReach = 16;
    constexpr float kGap = 6;
    Bounds near = owner;
    // The size test also keeps the clamp's lower bound from passing its upper one. For an owner
    // from 0 to 300 with the pointer at 150, the band is 134 to 166, so "below" starts at 172.
    if (owner.size.height > 2 * kReach) {
        float top = std::clamp(pointer.y - kReach, owner.top(), owner.bottom() - 2 * kReach);
        near.origin.y = top;
        near.size.height = 2 * kReach;
    }
    if (owner.size.width > 8 * kReach) {
        float left = std::clamp(pointer.x - kReach, owner.left(), owner.right() - 2 * kReach);
        near.origin.x = left;
        near.size.width = 2 * kReach;
    }
    float middle = near.top() + (near.size.height - size.height) / 2;
    const Point candidates[] = {
        { pointer.x, near.bottom() + kGap },
        { pointer.x, near.top() - kGap - size.height },
        { near.right() + kGap, middle },
        { near.left() - kGap - size.width, middle },
    };
    Bounds best;
    // Any finite cost beats this, so the first candidate is taken as a start.
    float best_cost = std::numeric_limits<float>::infinity();
    for (Point at : candidates) {
        // Shifted into the window before it is judged, because the shift can push it back over the
        // owner: a tooltip 24 high at 306 in a window of 300 lands at 276, over an owner from 280
        // to 300.
        Bounds placed { { snap(at.x, size.width, window.width), snap(at.y, size.height, window.height) }, size };
        // Over what it explains only when nothing else fits.
        float cost = covered(placed) + (placed.intersects(near) ? 1000.f : 0.f);
        // Strictly less, so that a tie keeps the earlier candidate.
        if (cost < best_cost) {
            best = placed;
            best_cost = cost;
        }
    }
    return best;
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app)
{
    Bounds anchor = anchor_bounds_.value_or(Bounds { bounds.origin, {} });
    Size viewport = window.viewport_size();
    // Each child is placed separately against the same anchor; several children are not stacked.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Size size = window.layout_engine().measure(child_ids_[i], std::nullopt, std::nullopt);
        Point origin = beside_ ? place_beside(size, beside_->first, beside_->second, viewport,
                           [&](Bounds b) {
                               return window.covered_controls(b, beside_->first);
                           }).origin
                               : place_anchored(size, anchor, anchor_, offset_, viewport, fit_).origin;
        Bounds laid = window.layout_engine().bounds(child_ids_[i]);
        // Takes away where layout put the child and the offset already in force, leaving just the
        // distance still to move.
        window.with_element_offset(
            origin - laid.origin - window.element_offset(), [&] { children_[i].prepaint(window, app); });
    }
}

void Anchored::paint(Bounds, Window& window, App& app)
{
    for (auto& child : children_)
        child.paint(window, app);
}

} // namespace gui
