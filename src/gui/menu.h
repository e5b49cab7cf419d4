#pragma once

// The application menus as a model. Linux has no global menu bar to hand them to, so the
// app keeps what `App::set_menus` was given for the shell to show and for tests to read.
// Every menu action also has a binding or a palette entry, so nothing is reachable only
// from here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/action.h"
#include "gui/keystroke.h"

namespace gui {

// The desktop's standard text-editing commands a menu item can stand for.
enum class EditCommand : std::uint8_t { Undo, Redo, Cut, Copy, Paste, SelectAll };

struct MenuItem {
    enum class Kind : std::uint8_t { Action, Separator };

    Kind kind = Kind::Separator;
    std::string label;
    std::shared_ptr<const Action> action;
    std::optional<EditCommand> edit_command;
    // The action's binding when the menus were set; filled in by `App::set_menus`.
    std::optional<Keystroke> keystroke;

    static MenuItem separator() { return {}; }
    template<typename A>
    static MenuItem action_item(std::string label, A action, std::optional<EditCommand> edit_command = std::nullopt)
    {
        MenuItem item;
        item.kind = Kind::Action;
        item.label = std::move(label);
        item.action = std::make_shared<A>(std::move(action));
        item.edit_command = edit_command;
        return item;
    }

    // The binding as the desktop writes it ("Ctrl+K"); empty when the action is unbound.
    std::string key_label() const { return keystroke ? keystroke->display_label() : std::string(); }
};

struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

} // namespace gui
