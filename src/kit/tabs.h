#pragma once

// A tab bar: tabs with a label or custom content, one selected (or none); clicking a
// tab reports its index.
//
// Tabs that do not fit scroll sideways, so every one stays reachable however narrow the
// bar: the wheel scrolls them (a vertical wheel too), a drag along them moves them (a press
// that became a drag is no click), and an edge behind which tabs continue fades out. A
// selection that changes, by a click, a key or a command, scrolls the selected tab into view.
// Trailing tabs stand at the bar's end outside the scrolled part, always in view; their
// indices follow those of the other tabs.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/color.h"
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
    // A tab at the bar's end that never scrolls away (one that manages the others).
    TabBar&& trailing_tab(gui::AnyElement content)
    {
        trailing_.push_back(std::move(content));
        return std::move(*this);
    }
    TabBar&& selected(std::optional<std::size_t> index)
    {
        selected_ = index;
        return std::move(*this);
    }
    // What the bar is drawn over, which its faded edges blend into (the theme's background
    // unless told).
    TabBar&& fade_into(gui::Hsla color)
    {
        fade_color_ = color;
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
    std::vector<gui::AnyElement> trailing_;
    std::optional<std::size_t> selected_;
    std::optional<gui::Hsla> fade_color_;
    std::function<void(std::size_t, gui::Window&, gui::App&)> on_click_;
};

inline TabBar tab_bar(gui::ElementId id)
{
    return TabBar(std::move(id));
}

// The id of the part of tab bar `bar_id` that scrolls (for tests and screenshots).
inline gui::ElementId tab_strip_id(const gui::ElementId& bar_id)
{
    return gui::ElementId(bar_id.text + "-strip");
}

} // namespace kit
