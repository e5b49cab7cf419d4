/*
 * Carries a part through layout, prepaint and paint, asking the window at each phase whether last
 * frame's work can stand in. The slot filled during layout links the phases, so they must run in
 * that order on the same element.
 */
#include "gui/reused_part.h"

#include "gui/reused_part_element.h"

namespace gui {

ReusedPartElement::ReusedPartElement(std::string key)
    : key_(std::move(key))
{
}

LayoutId ReusedPartElement::request_layout(Window& window, App& app)
{
    // On reuse the child is never built, so the later phases have to return before touching it.
    if (auto reused = window.begin_part(slot_, key_))
        return *reused;
    built_ = true;
    child_ = build(window, app);
    LayoutId root = child_.request_layout(window, app);
    window.end_view_layout(slot_, root);
    return root;
}

void ReusedPartElement::prepaint(Bounds bounds, Window& window, App& app)
{
    if (window.begin_view_prepaint(slot_, bounds)) {
        // The window can also answer true without a reuse; the hook runs only for a replay.
        if (slot_.reused)
            prepaint_replayed(bounds, window, app);
        return;
    }
    prepaint_built(bounds, window, app);
    window.end_view_prepaint(slot_);
}

void ReusedPartElement::prepaint_built(Bounds, Window& window, App& app)
{
    child_.prepaint(window, app);
}

void ReusedPartElement::prepaint_replayed(Bounds, Window&, App&)
{
}

void ReusedPartElement::paint(Bounds, Window& window, App& app)
{
    // True means there is nothing left to paint here, and end_view_paint is skipped too.
    if (window.begin_view_paint(slot_))
        return;
    child_.paint(window, app);
    window.end_view_paint(slot_);
}

namespace {

class PartElement final : public ReusedPartElement {
public:
    PartElement(std::string key, std::function<AnyElement(Window&, App&)> build)
        : ReusedPartElement(std::move(key))
        , build_(std::move(build))
    {
    }

protected:
    AnyElement build(Window& window, App& app) override { return build_(window, app); }

private:
    std::function<AnyElement(Window&, App&)> build_;
};

} // namespace

AnyElement reused_part(std::string key, std::function<AnyElement(Window&, App&)> build)
{
    return AnyElement(std::make_unique<PartElement>(std::move(key), std::move(build)));
}

} // namespace gui
