#pragma once

// Radio group: radios in a column, one selected (or none); clicking an enabled radio
// reports its index to `on_click`, and the owner stores it (the group keeps no state). A
// disabled radio still shows its tooltip. Each enabled radio is a tab stop (key context
// "Toggle"): Space chooses it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"

namespace kit {

class Radio {
public:
    explicit Radio(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    Radio&& label(std::string text)
    {
        label_ = std::move(text);
        return std::move(*this);
    }
    Radio&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    Radio&& tooltip(std::string text)
    {
        tooltip_ = std::move(text);
        return std::move(*this);
    }

private:
    friend class RadioGroup;
    gui::ElementId id_;
    std::string label_;
    bool disabled_ = false;
    std::optional<std::string> tooltip_;
};

inline Radio radio(gui::ElementId id)
{
    return Radio(std::move(id));
}

class RadioGroup {
public:
    explicit RadioGroup(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    RadioGroup&& selected_index(std::optional<std::size_t> index)
    {
        selected_ = index;
        return std::move(*this);
    }
    RadioGroup&& child(Radio radio)
    {
        radios_.push_back(std::move(radio));
        return std::move(*this);
    }
    RadioGroup&& on_click(std::function<void(std::size_t, gui::Window&, gui::App&)> f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    std::optional<std::size_t> selected_;
    std::vector<Radio> radios_;
    std::function<void(std::size_t, gui::Window&, gui::App&)> on_click_;
};

inline RadioGroup radio_group(gui::ElementId id)
{
    return RadioGroup(std::move(id));
}

} // namespace kit
