#pragma once

// Switch and checkbox: a checked state and a label; clicking reports the new value to
// `on_click`, and the owner stores it (the control keeps no state of its own). An enabled
// one with a handler is a tab stop (key context "Toggle"): Space toggles it.

#include <functional>
#include <string>

#include "gui/div.h"

namespace kit {

using ToggleHandler = std::function<void(bool checked, gui::Window&, gui::App&)>;

class Toggle {
public:
    enum class Kind : std::uint8_t { Switch, Checkbox };
    Toggle(Kind kind, gui::ElementId id)
        : kind_(kind)
        , id_(std::move(id))
    {
    }
    Toggle&& checked(bool on)
    {
        checked_ = on;
        return std::move(*this);
    }
    Toggle&& label(std::string text)
    {
        label_ = std::move(text);
        return std::move(*this);
    }
    Toggle&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    Toggle&& on_click(ToggleHandler f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    Kind kind_;
    gui::ElementId id_;
    bool checked_ = false, disabled_ = false;
    std::string label_;
    ToggleHandler on_click_;
};

inline Toggle switch_control(gui::ElementId id)
{
    return Toggle(Toggle::Kind::Switch, std::move(id));
}
inline Toggle checkbox(gui::ElementId id)
{
    return Toggle(Toggle::Kind::Checkbox, std::move(id));
}

} // namespace kit
