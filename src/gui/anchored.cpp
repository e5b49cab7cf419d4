#include "gui/anchored.h"

#include <algorithm>

#include "gui/window.h"

namespace gui {

LayoutId Deferred::request_layout(Window& window, App&)
{
    Style style;
    return window.request_layout(style, {});
}

void Deferred::prepaint(Bounds bounds, Window& window, App&)
{
    if (child_)
        window.defer_draw(std::move(child_), bounds.origin, priority_);
}

LayoutId Anchored::request_layout(Window& window, App& app)
{
    child_ids_.clear();
    for (auto& child : children_)
        child_ids_.push_back(child.request_layout(window, app));
    // The children keep their own sizes (measured in prepaint); the anchor takes no space.
    Style style;
    return window.request_measured_layout(style, [](auto, auto, auto, auto) { return Size{}; });
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app)
{
    Point at = position_.value_or(bounds.origin) + offset_;
    Size viewport = window.viewport_size();
    for (std::size_t i = 0; i < children_.size(); ++i) {
        Size size = window.layout_engine().measure(child_ids_[i], std::nullopt, std::nullopt);
        Point origin = at;
        if (anchor_ == Corner::TopRight || anchor_ == Corner::BottomRight)
            origin.x -= size.width;
        if (anchor_ == Corner::BottomLeft || anchor_ == Corner::BottomRight)
            origin.y -= size.height;
        if (snap_) {
            origin.x = std::clamp(origin.x, 0.f, std::max(0.f, viewport.width - size.width));
            origin.y = std::clamp(origin.y, 0.f, std::max(0.f, viewport.height - size.height));
        }
        Bounds laid = window.layout_engine().bounds(child_ids_[i]);
        window.with_element_offset(origin - laid.origin - window.element_offset(), [&] { children_[i].prepaint(window, app); });
    }
}

void Anchored::paint(Bounds, Window& window, App& app)
{
    for (auto& child : children_)
        child.paint(window, app);
}

} // namespace gui
