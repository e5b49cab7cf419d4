#pragma once

// A row of a list, tree or menu: its content in one line, the selected background painted
// by the kit, and an optional check icon shown while the row is "confirmed" (the current
// value of a select). Rounding and left padding (tree depth) come from the style
// builders: `list_item(id).rounded(px(6)).pl(px(12 + 16 * depth))`.

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "kit/button.h"

namespace kit {

class ListItem : public gui::Styled<ListItem> {
public:
    explicit ListItem(gui::ElementId id);
    gui::Style& style() { return style_; }

    ListItem&& selected(bool on = true)
    {
        selected_ = on;
        return std::move(*this);
    }
    // Shows the check icon (when one is set) on this row.
    ListItem&& confirmed(bool on = true)
    {
        confirmed_ = on;
        return std::move(*this);
    }
    // The icon shown while confirmed; rows with a check icon keep its space either way,
    // so their content lines up.
    ListItem&& check_icon(std::string name)
    {
        check_icon_ = std::move(name);
        return std::move(*this);
    }
    ListItem&& child(gui::AnyElement child)
    {
        children_.push_back(std::move(child));
        return std::move(*this);
    }
    ListItem&& on_click(ClickHandler f)
    {
        on_click_ = std::move(f);
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::ElementId id_;
    gui::Style style_;
    bool selected_ = false, confirmed_ = false;
    std::optional<std::string> check_icon_;
    std::vector<gui::AnyElement> children_;
    ClickHandler on_click_;
};

inline ListItem list_item(gui::ElementId id)
{
    return ListItem(std::move(id));
}

} // namespace kit
