/*
 * Carries an owned element through a frame: request_layout keeps the layout id, prepaint looks up
 * that id's bounds and stores them, and paint reuses them. The phases therefore run in this order,
 * on an AnyElement that holds an element.
 */
#include "gui/element.h"

#include "gui/window.h"

namespace gui {

ElementId::ElementId(std::string_view name, std::int64_t number)
    : text(std::string(name) + "-" + std::to_string(number))
{
}

LayoutId AnyElement::request_layout(Window& window, App& app)
{
    layout_id_ = element_->request_layout(window, app);
    return layout_id_;
}

void AnyElement::prepaint(Window& window, App& app)
{
    bounds_ = window.layout_bounds(layout_id_);
    element_->prepaint(bounds_, window, app);
}

void AnyElement::prepaint_at(Bounds bounds, Window& window, App& app)
{
    bounds_ = bounds;
    element_->prepaint(bounds_, window, app);
}

void AnyElement::paint(Window& window, App& app)
{
    element_->paint(bounds_, window, app);
}

LayoutId Empty::request_layout(Window& window, App&)
{
    Style style;
    return window.request_layout(style, {});
}

} // namespace gui
