#pragma once

// Select: `SelectState` holds the items (a value and the text shown for it) and the
// selected value; `select(state)` renders a trigger showing the selected item's text (or
// the placeholder) that opens the items as a list in a popover.
//
// Choosing an item (click, or Enter on the highlighted one) closes the list, gives focus
// back, selects the item and emits `SelectConfirm` with its value. Up and down move the
// highlight, which starts on the selected item; Escape closes without choosing. Setting
// the value or the items from code emits nothing. A selected value that is not among the
// items is kept (items may arrive later) and shows the placeholder meanwhile.
// The list has the id "select-list", its rows ("select-item", n). The trigger is a tab
// stop: Enter or Space opens the list, and choosing gives the keyboard back to it.

#include <optional>
#include <string>
#include <vector>

#include "gui/anchored.h"
#include "gui/div.h"
#include "gui/scroll_handle.h"
#include "kit/control_size.h"

namespace kit {

struct SelectItem {
    std::string value;
    std::string title;
    bool operator==(const SelectItem&) const = default;
};

// Items whose value is their text.
std::vector<SelectItem> select_items(std::vector<std::string> texts);

// Emitted when the user chooses an item.
struct SelectConfirm {
    std::optional<std::string> value;
};

class SelectState {
public:
    explicit SelectState(std::vector<SelectItem> items = {})
        : items_(std::move(items))
    {
    }

    const std::vector<SelectItem>& items() const { return items_; }
    void set_items(std::vector<SelectItem> items, gui::Context<SelectState>& cx);
    const std::optional<std::string>& selected_value() const { return selected_; }
    void set_selected_value(std::optional<std::string> value, gui::Context<SelectState>& cx);
    // The position of the selected value among the items.
    std::optional<std::size_t> selected_index() const;
    const std::string& placeholder() const { return placeholder_; }
    void set_placeholder(std::string text, gui::Context<SelectState>& cx);

    bool is_open() const { return open_; }
    std::optional<std::size_t> highlighted_index() const { return highlighted_; }
    const gui::FocusHandle& focus_handle() const { return focus_; }

    // The user chose the item at `index`: selects it and emits `SelectConfirm`.
    void confirm(std::size_t index, gui::Context<SelectState>& cx);

private:
    friend class Select;
    void set_open(bool open, gui::Context<SelectState>& cx);
    void move_highlight(int dir, gui::Context<SelectState>& cx);
    // Scrolls the open list so the highlighted row shows (rows are of one height).
    void reveal_highlight();

    std::vector<SelectItem> items_;
    std::optional<std::string> selected_;
    std::string placeholder_ = "Select...";
    bool open_ = false;
    std::optional<std::size_t> highlighted_;
    gui::FocusHandle focus_ = gui::FocusHandle::create();
    gui::ScrollHandle scroll_;
    bool reveal_on_open_ = false; // once the opened list has been laid out
};

class Select {
public:
    explicit Select(gui::Entity<SelectState> state)
        : state_(std::move(state))
    {
    }
    Select&& id(gui::ElementId id)
    {
        id_ = std::move(id);
        return std::move(*this);
    }
    // Width of the trigger; the list is at least as wide.
    Select&& w(gui::Length width)
    {
        width_ = width;
        return std::move(*this);
    }
    // Height and text size from the control scale.
    Select&& size(ControlSize size)
    {
        size_ = size;
        return std::move(*this);
    }
    Select&& text_size(gui::Length size)
    {
        text_size_ = size;
        return std::move(*this);
    }
    Select&& anchor(gui::Corner corner)
    {
        anchor_ = corner;
        return std::move(*this);
    }
    // Draws the shown value and the border in `color` (a value that needs attention).
    Select&& tone(gui::Hsla color)
    {
        tone_ = color;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Entity<SelectState> state_;
    gui::ElementId id_ = "select";
    gui::Length width_ = gui::px(240);
    ControlSize size_ = ControlSize::Medium;
    std::optional<gui::Length> text_size_;
    gui::Corner anchor_ = gui::Corner::TopLeft;
    std::optional<gui::Hsla> tone_;
};

inline Select select(gui::Entity<SelectState> state)
{
    return Select(std::move(state));
}

} // namespace kit
