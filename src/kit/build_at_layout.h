#pragma once

// An element made when the frame lays it out: by then the window knows where in the tree
// it sits (`window.global_id()`), so a component written as a builder can keep window
// state keyed by its place (`Window::use_keyed_state`) instead of asking its owner for a
// unique key.

#include <functional>

#include "gui/element.h"

namespace kit {

class BuildAtLayout final : public gui::Element {
public:
    explicit BuildAtLayout(std::function<gui::AnyElement(gui::Window&, gui::App&)> build)
        : build_(std::move(build))
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        built_ = build_(window, app);
        return built_.request_layout(window, app);
    }
    void prepaint(gui::Bounds, gui::Window& window, gui::App& app) override { built_.prepaint(window, app); }
    void paint(gui::Bounds, gui::Window& window, gui::App& app) override { built_.paint(window, app); }

private:
    std::function<gui::AnyElement(gui::Window&, gui::App&)> build_;
    gui::AnyElement built_;
};

} // namespace kit
