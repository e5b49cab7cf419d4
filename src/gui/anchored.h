#pragma once

// Overlays. `deferred(child)` paints its child after the whole tree (above everything,
// higher priority on top), laid out at the child's own size from where the deferred
// element sits. `anchored()` places its children so that the chosen corner sits at a
// position (its own place when none is given), moved back inside the window when it would
// overflow: popovers, menus, tooltips.

#include <optional>
#include <vector>

#include "gui/element.h"
#include "gui/geometry.h"

namespace gui {

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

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

inline Deferred deferred(AnyElement child) { return Deferred(std::move(child)); }

class Anchored final : public Element {
public:
    Anchored&& position(Point p)
    {
        position_ = p;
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
    // Keeps the children inside the window (on by default).
    Anchored&& snap_to_window(bool snap = true)
    {
        snap_ = snap;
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
    std::optional<Point> position_;
    Corner anchor_ = Corner::TopLeft;
    Point offset_;
    bool snap_ = true;
    std::vector<AnyElement> children_;
    std::vector<LayoutId> child_ids_;
};

inline Anchored anchored() { return Anchored(); }

} // namespace gui
