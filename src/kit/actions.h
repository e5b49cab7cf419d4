#pragma once

// The kit's own actions and its default key bindings. `kit::init` registers them and
// installs the bindings; each binding lives in the context of the component it drives
// ("Input", "List", "Dialog", "Tree", "Menu", "ScrollColumn"), so it beats context-free bindings of the
// same keystroke while that component holds focus. Enter and Space press a focused control
// ("Button": both; "Toggle", a checkbox, switch or radio: Space), and Tab and Shift+Tab move
// the keyboard between controls when nothing focused takes them (see gui/tab_order.h).

#include <string_view>

#include "gui/action.h"
#include "gui/app.h"

namespace kit {

#define KIT_ACTION(Type, text)                                                                                         \
    struct Type : gui::ActionBase<Type> {                                                                              \
        static constexpr std::string_view kName = text;                                                                \
    }

// Closing and confirming (dialogs, lists, menus, popovers).
KIT_ACTION(Cancel, "kit::Cancel");
struct Confirm : gui::ActionBase<Confirm> {
    static constexpr std::string_view kName = "kit::Confirm";
    Confirm() = default;
    explicit Confirm(bool secondary)
        : secondary(secondary)
    {
    }
    bool secondary = false;
    bool operator==(const Confirm&) const = default;
};
KIT_ACTION(SelectPrev, "kit::SelectPrev");
KIT_ACTION(SelectNext, "kit::SelectNext");
KIT_ACTION(SelectFirst, "kit::SelectFirst");
KIT_ACTION(SelectLast, "kit::SelectLast");
// Scrolling a column ("ScrollColumn", see scroll_column.h).
KIT_ACTION(ScrollToStart, "kit::ScrollToStart");
KIT_ACTION(ScrollToEnd, "kit::ScrollToEnd");
KIT_ACTION(ScrollPageUp, "kit::ScrollPageUp");
KIT_ACTION(ScrollPageDown, "kit::ScrollPageDown");
// Tree expansion.
KIT_ACTION(ExpandItem, "kit::ExpandItem");
KIT_ACTION(CollapseItem, "kit::CollapseItem");

// Text input editing.
namespace input {
KIT_ACTION(Backspace, "input::Backspace");
KIT_ACTION(Delete, "input::Delete");
KIT_ACTION(DeleteWordLeft, "input::DeleteWordLeft");
KIT_ACTION(DeleteWordRight, "input::DeleteWordRight");
KIT_ACTION(Left, "input::Left");
KIT_ACTION(Right, "input::Right");
KIT_ACTION(Up, "input::Up");
KIT_ACTION(Down, "input::Down");
KIT_ACTION(WordLeft, "input::WordLeft");
KIT_ACTION(WordRight, "input::WordRight");
KIT_ACTION(Home, "input::Home");
KIT_ACTION(End, "input::End");
KIT_ACTION(SelectLeft, "input::SelectLeft");
KIT_ACTION(SelectRight, "input::SelectRight");
KIT_ACTION(SelectUp, "input::SelectUp");
KIT_ACTION(SelectDown, "input::SelectDown");
KIT_ACTION(SelectWordLeft, "input::SelectWordLeft");
KIT_ACTION(SelectWordRight, "input::SelectWordRight");
KIT_ACTION(SelectToHome, "input::SelectToHome");
KIT_ACTION(SelectToEnd, "input::SelectToEnd");
KIT_ACTION(SelectAll, "input::SelectAll");
KIT_ACTION(Copy, "input::Copy");
KIT_ACTION(Cut, "input::Cut");
KIT_ACTION(Paste, "input::Paste");
KIT_ACTION(Undo, "input::Undo");
KIT_ACTION(Redo, "input::Redo");
KIT_ACTION(Escape, "input::Escape");
struct Enter : gui::ActionBase<Enter> {
    static constexpr std::string_view kName = "input::Enter";
    Enter() = default;
    explicit Enter(bool secondary)
        : secondary(secondary)
    {
    }
    bool secondary = false;
    bool operator==(const Enter&) const = default;
};
KIT_ACTION(Newline, "input::Newline");
} // namespace input

#undef KIT_ACTION

// Registers the kit's actions and installs its bindings and the default theme.
void init(gui::App& app);

} // namespace kit
