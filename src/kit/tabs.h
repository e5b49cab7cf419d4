#pragma once

// A tab bar: tabs with a label or custom content, one selected (or none); clicking a
// tab reports its index.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"

namespace kit {

class TabBar {
public:
    explicit TabBar(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    TabBar&& tab(std::string label)
    {
        tabs_.push_back(gui::AnyElement(std::move(label)));
        return std::move(*this);
    }
    TabBar&& tab_element(gui::AnyElement content)
    {
        tabs_.push_back(std::move(content));
        return std::move(*this);
    }
    TabBar&& selected(std::optional<std::size_t> index)
    {
        selected_ = index;
        return std::move(*this);
    }
    TabBar&& on_click(std::function<void(std::size_t, gui::Window&, gui::App&)> f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    std::vector<gui::AnyElement> tabs_;
    std::optional<std::size_t> selected_;
    std::function<void(std::size_t, gui::Window&, gui::App&)> on_click_;
};

inline TabBar tab_bar(gui::ElementId id)
{
    return TabBar(std::move(id));
}

} // namespace kit
