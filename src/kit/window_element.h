#pragma once

// An element built when the frame lays it out, with the window at hand: for components
// that keep state under their id (`Window::use_keyed_state`) but are written as builders.

#include <functional>

#include "gui/element.h"
#include "gui/window.h"

namespace kit {

class WindowElement final : public gui::Element {
public:
    explicit WindowElement(std::function<gui::AnyElement(gui::Window&, gui::App&)> build)
        : build_(std::move(build))
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        child_ = build_(window, app);
        return child_.request_layout(window, app);
    }
    void prepaint(gui::Bounds, gui::Window& window, gui::App& app) override { child_.prepaint(window, app); }
    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { child_.paint(window, app); }

private:
    std::function<gui::AnyElement(gui::Window&, gui::App&)> build_;
    gui::AnyElement child_;
};

inline gui::AnyElement with_window(std::function<gui::AnyElement(gui::Window&, gui::App&)> build)
{
    return WindowElement(std::move(build));
}

} // namespace kit
