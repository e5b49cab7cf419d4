#pragma once

// Overlays. `deferred(child)` paints its child after the whole tree (above everything,
// higher priority on top), laid out at the child's own size from where the deferred
// element sits. `anchored()` places its children against an anchor — a point (its own
// place when none is given) or a box such as a popover's trigger — and keeps them inside
// the window: popovers, menus, tooltips.

#include <functional>
#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/geometry.h"

namespace gui {

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// How an overlay that would leave the window is brought back.
struct AnchoredFit {
    // Opens on the other side of the anchor along an axis where it overflows, if it fits
    // there.
    bool switch_anchor = true;
    // Then shifts it inside the window; one larger than the window keeps its top-left
    // edge in view.
    bool snap_to_window = true;
};

// The bounds of an overlay of `size` whose `corner` touches `anchor`: top corners hang
// below the anchor, bottom corners stand above it; left corners line up with its left
// edge, right corners with its right edge (a point anchor is a box of no size). `offset`
// then moves it, mirrored on an axis where the overlay switches sides (a gap below the
// anchor becomes a gap above it). `window` is the window's size.
Bounds place_anchored(Size size, Bounds anchor, Corner corner, Point offset, Size window, AnchoredFit fit = {});

// Where a tooltip of `size` goes for `owner`, the box it explains, with the pointer at
// `pointer`: below the owner, above it, to its right or to its left, inside the window
// (`window` is its size), whichever covers the least of the other controls (`covered`
// tells how much a box covers), in that order when they tie. Of a tall or wide owner only
// the part around the pointer counts, so the tooltip stays near the pointer.
Bounds place_beside(Size size, Bounds owner, Point pointer, Size window, const std::function<float(Bounds)>& covered);

class Deferred final : public Element {
public:
    explicit Deferred(AnyElement child)
        : child_(std::move(child))
    {
    }
    Deferred&& priority(int p)
    {
        priority_ = p;
        return std::move(*this);
    }
    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;

private:
    AnyElement child_;
    int priority_ = 0;
};

inline Deferred deferred(AnyElement child)
{
    return Deferred(std::move(child));
}

class Anchored final : public Element {
public:
    // The anchor point in window coordinates.
    Anchored&& position(Point p)
    {
        anchor_bounds_ = Bounds { p, {} };
        return std::move(*this);
    }
    // An anchor box in window coordinates (the trigger of a popover): switching sides
    // moves the overlay across the whole box.
    Anchored&& around(Bounds anchor)
    {
        anchor_bounds_ = anchor;
        return std::move(*this);
    }
    Anchored&& anchor(Corner corner)
    {
        anchor_ = corner;
        return std::move(*this);
    }
    Anchored&& offset(Point by)
    {
        offset_ = by;
        return std::move(*this);
    }
    // Opens on the other side of the anchor when that keeps the children inside the
    // window (on by default).
    Anchored&& switch_anchor(bool on = true)
    {
        fit_.switch_anchor = on;
        return std::move(*this);
    }
    // Shifts the children inside the window (on by default).
    Anchored&& snap_to_window(bool snap = true)
    {
        fit_.snap_to_window = snap;
        return std::move(*this);
    }
    // Places the children as `place_beside` does for a tooltip of `owner`, keeping off
    // the other controls of this frame.
    Anchored&& beside(Bounds owner, Point pointer)
    {
        beside_ = std::pair(owner, pointer);
        return std::move(*this);
    }
    Anchored&& child(AnyElement child)
    {
        children_.push_back(std::move(child));
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::optional<Bounds> anchor_bounds_;
    Corner anchor_ = Corner::TopLeft;
    Point offset_;
    AnchoredFit fit_;
    std::optional<std::pair<Bounds, Point>> beside_;
    std::vector<AnyElement> children_;
    std::vector<LayoutId> child_ids_;
};

inline Anchored anchored()
{
    return Anchored();
}

} // namespace gui
