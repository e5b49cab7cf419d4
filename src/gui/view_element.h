#pragma once

// The elements whose output a window may reuse from the last frame: views, and the parts
// of them built with `reused_part.h` (see window.h).

#include <memory>
#include <string>

#include "gui/window.h"

namespace gui {

namespace detail {
struct ViewRecord;
// A view's part in one frame: rendered now (and recorded), or reused from the last.
struct ViewSlot {
    std::string key;
    ViewRecord* reused = nullptr;
    std::shared_ptr<ViewRecord> fresh;
};

// An element whose output the window may replay from the last frame (a view, or a part of
// one): it runs its child's prepaint and paint only when they were not replayed.
class RecordedElement : public Element {
public:
    void prepaint(Bounds bounds, Window& window, App& app) override
    {
        if (window.begin_view_prepaint(slot_, bounds))
            return;
        child_.prepaint(window, app);
        window.end_view_prepaint(slot_);
    }
    void paint(Bounds, Window& window, App& app) override
    {
        if (window.begin_view_paint(slot_))
            return;
        child_.paint(window, app);
        window.end_view_paint(slot_);
    }

protected:
    AnyElement child_;
    ViewSlot slot_;
};

template<typename V> class ViewElement final : public RecordedElement {
public:
    explicit ViewElement(Entity<V> entity)
        : entity_(std::move(entity))
    {
    }
    LayoutId request_layout(Window& window, App& app) override
    {
        if (auto reused = window.begin_view(slot_, entity_.entity_id()))
            return *reused;
        child_ = entity_.update(app, [&](V& view, Context<V>& cx) -> AnyElement { return view.render(window, cx); });
        LayoutId root = child_.request_layout(window, app);
        window.end_view_layout(slot_, root);
        return root;
    }

private:
    Entity<V> entity_;
};
} // namespace detail

// Renders the view `entity` (an entity with `AnyElement render(Window&, Context<V>&)`).
template<typename V> AnyElement view(const Entity<V>& entity)
{
    return detail::ViewElement<V>(entity);
}

} // namespace gui
