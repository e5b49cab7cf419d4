#include "gui/reused_part.h"

#include "gui/window.h"

namespace gui {

namespace {

class PartElement final : public detail::RecordedElement {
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

private:
    std::string key_;
    std::function<AnyElement(Window&, App&)> build_;
};

} // namespace

AnyElement reused_part(std::string key, std::function<AnyElement(Window&, App&)> build)
{
    return AnyElement(std::make_unique<PartElement>(std::move(key), std::move(build)));
}

} // namespace gui
