#include "gui/reused_part.h"

#include "gui/window.h"

namespace gui {

namespace {

class PartElement final : public Element {
public:
    PartElement(std::string key, std::function<AnyElement(Window&, App&)> build)
        : key_(std::move(key))
        , build_(std::move(build))
    {
    }
    LayoutId request_layout(Window& window, App& app) override
    {
        if (auto reused = window.begin_part(slot_, key_))
            return *reused;
        child_ = build_(window, app);
        LayoutId root = child_.request_layout(window, app);
        window.end_view_layout(slot_, root);
        return root;
    }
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

private:
    std::string key_;
    std::function<AnyElement(Window&, App&)> build_;
    AnyElement child_;
    detail::ViewSlot slot_;
};

} // namespace

AnyElement reused_part(std::string key, std::function<AnyElement(Window&, App&)> build)
{
    return AnyElement(std::make_unique<PartElement>(std::move(key), std::move(build)));
}

} // namespace gui
