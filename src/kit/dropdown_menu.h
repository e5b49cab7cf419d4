#pragma once

// Dropdown menu: a trigger (usually a button) that opens a popup menu in a popover.
//
//   kit::dropdown_menu("commit-menu")
//       .anchor(gui::Corner::BottomRight)
//       .trigger(kit::icon_button("commit-button-menu", "chevron-down"))
//       .menu([=](kit::PopupMenu& m, gui::Window&, gui::App&) {
//           m.item(kit::menu_item("Amend").icon("replace").disabled(!can_amend).on_click(amend));
//       })
//
// The builder runs when the menu opens, with the values it captured in the render that
// opened it; the entries stay as built until the menu closes. Choosing an enabled item
// (click, or Enter on the highlighted one) closes the menu, gives focus back, then runs the
// item's callback. Up and down move the highlight over enabled items; Escape closes.
// Item elements have the ids ("menu-item", n), n counting items only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/anchored.h"
#include "gui/div.h"

namespace kit {

using MenuAction = std::function<void(gui::Window&, gui::App&)>;

class MenuItem {
public:
    explicit MenuItem(std::string label)
        : label_(std::move(label))
    {
    }
    // A kit icon name or an asset path.
    MenuItem&& icon(std::string name_or_path)
    {
        icon_ = std::move(name_or_path);
        return std::move(*this);
    }
    // Content in place of the plain label (a count badge around the text, say).
    MenuItem&& label_element(std::function<gui::AnyElement(gui::Window&, gui::App&)> build)
    {
        label_element_ = std::move(build);
        return std::move(*this);
    }
    MenuItem&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    MenuItem&& on_click(MenuAction f)
    {
        action_ = std::move(f);
        return std::move(*this);
    }

    const std::string& label() const { return label_; }
    const std::optional<std::string>& icon_name() const { return icon_; }
    const std::function<gui::AnyElement(gui::Window&, gui::App&)>& label_builder() const { return label_element_; }
    bool is_disabled() const { return disabled_; }
    const MenuAction& action() const { return action_; }

private:
    std::string label_;
    std::optional<std::string> icon_;
    std::function<gui::AnyElement(gui::Window&, gui::App&)> label_element_;
    bool disabled_ = false;
    MenuAction action_;
};

inline MenuItem menu_item(std::string label)
{
    return MenuItem(std::move(label));
}

// The entries of an open menu, in order.
class PopupMenu {
public:
    // An inactive line (the account's e-mail address, say).
    PopupMenu& label(std::string text, std::optional<std::string> icon = std::nullopt);
    PopupMenu& separator();
    PopupMenu& item(MenuItem item);

    struct Entry {
        enum class Kind : std::uint8_t { Label, Separator, Item };
        Kind kind;
        std::string text; // label text
        std::optional<std::string> icon; // label icon
        std::optional<MenuItem> item;
    };
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

using MenuBuilder = std::function<void(PopupMenu&, gui::Window&, gui::App&)>;

class DropdownMenu {
public:
    explicit DropdownMenu(gui::ElementId id)
        : id_(std::move(id))
    {
    }
    DropdownMenu&& trigger(gui::AnyElement trigger)
    {
        trigger_ = std::move(trigger);
        return std::move(*this);
    }
    // The corner of the menu that attaches to the trigger (see `Popover::anchor`).
    DropdownMenu&& anchor(gui::Corner corner)
    {
        anchor_ = corner;
        return std::move(*this);
    }
    DropdownMenu&& menu(MenuBuilder build)
    {
        build_ = std::move(build);
        return std::move(*this);
    }
    // Shows the trigger only; the menu never opens.
    DropdownMenu&& disabled(bool on = true)
    {
        disabled_ = on;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::AnyElement build(gui::Window& window, gui::App& app);

    gui::ElementId id_;
    gui::AnyElement trigger_;
    gui::Corner anchor_ = gui::Corner::TopLeft;
    MenuBuilder build_;
    bool disabled_ = false;
};

inline DropdownMenu dropdown_menu(gui::ElementId id)
{
    return DropdownMenu(std::move(id));
}

} // namespace kit
