/*
 * Sets up an application for the kit in a single call: action types are registered first, then the
 * default key bindings that produce them are installed, then the theme is touched and an icon
 * source is chosen. A binding pairs a keystroke with an action value and usually a context, so one
 * key can mean different things depending on which component has focus. The asset source is
 * replaced only when listing its icons succeeds and finds none; a failed listing leaves the
 * current source in place.
 */
#include "kit/actions.h"

#include "gui/asset_source.h"
#include "gui/keymap.h"
#include "gui/tab_order.h"
#include "kit/assets.h"
#include "kit/theme.h"

namespace kit {

// The asset source is judged as it stands during this call. A source that lists no icons is
// replaced as a whole, not merged with the kit's, so any other assets it served are no longer
// reached through it.
void init(gui::App& app)
{
    gui::register_focus_actions();
    // These types live in kit itself and are shared between components: Cancel, for example, is
    // bound below for lists, menus, dialogs, sheets and popovers. A new action needs its
    // registration here as well as any binding further down.
    gui::register_action<Cancel>();
    gui::register_action<Confirm>();
    gui::register_action<SelectPrev>();
    gui::register_action<SelectNext>();
    gui::register_action<SelectFirst>();
    gui::register_action<SelectLast>();
    gui::register_action<ScrollToStart>();
    gui::register_action<ScrollToEnd>();
    gui::register_action<ScrollPageUp>();
    gui::register_action<ScrollPageDown>();
    gui::register_action<ExpandItem>();
    gui::register_action<CollapseItem>();
    using namespace input;
    // The editing actions come from kit::input, and the directive above lets them be named without
    // a prefix from here to the end of the function. Escape and Enter are separate types from
    // Cancel and Confirm, although they share keys with them.
    gui::register_action<Backspace>();
    gui::register_action<Delete>();
    gui::register_action<DeleteWordLeft>();
    gui::register_action<DeleteWordRight>();
    gui::register_action<Left>();
    gui::register_action<Right>();
    gui::register_action<Up>();
    gui::register_action<Down>();
    gui::register_action<WordLeft>();
    gui::register_action<WordRight>();
    gui::register_action<Home>();
    gui::register_action<End>();
    gui::register_action<SelectLeft>();
    gui::register_action<SelectRight>();
    gui::register_action<SelectUp>();
    gui::register_action<SelectDown>();
    gui::register_action<SelectWordLeft>();
    gui::register_action<SelectWordRight>();
    gui::register_action<SelectToHome>();
    gui::register_action<SelectToEnd>();
    gui::register_action<SelectAll>();
    gui::register_action<Copy>();
    gui::register_action<Cut>();
    gui::register_action<Paste>();
    gui::register_action<Undo>();
    gui::register_action<Redo>();
    gui::register_action<Escape>();
    gui::register_action<Enter>();
    gui::register_action<Newline>();

    using gui::KeyBinding;
    // Shared context for the text field bindings. The shift-enter entry spells out a longer
    // condition instead, so Newline is bound just for inputs that are also multi_line.
    const char* in = "Input";
    // Enter shows how contexts divide a key: it yields input::Enter in "Input", Confirm in "List",
    // "Menu", "Tree" and "Dialog", and gui::Activate in "Button". With the secondary modifier,
    // "Input" and "List" get the same action type with its secondary flag set to true, so handlers
    // tell the two presses apart by that field. Several keystrokes may map to one action, as both
    // redo shortcuts do. The Tab entries go through make_fallback and carry no context, which lets
    // a focused component claim Tab for itself.
    app.bind_keys({
        KeyBinding::make("backspace", Backspace {}, in),
        KeyBinding::make("shift-backspace", Backspace {}, in),
        KeyBinding::make("delete", Delete {}, in),
        KeyBinding::make("ctrl-backspace", DeleteWordLeft {}, in),
        KeyBinding::make("ctrl-delete", DeleteWordRight {}, in),
        KeyBinding::make("left", Left {}, in),
        KeyBinding::make("right", Right {}, in),
        KeyBinding::make("up", Up {}, in),
        KeyBinding::make("down", Down {}, in),
        KeyBinding::make("ctrl-left", WordLeft {}, in),
        KeyBinding::make("ctrl-right", WordRight {}, in),
        KeyBinding::make("home", Home {}, in),
        KeyBinding::make("end", End {}, in),
        KeyBinding::make("shift-left", SelectLeft {}, in),
        KeyBinding::make("shift-right", SelectRight {}, in),
        KeyBinding::make("shift-up", SelectUp {}, in),
        KeyBinding::make("shift-down", SelectDown {}, in),
        KeyBinding::make("ctrl-shift-left", SelectWordLeft {}, in),
        KeyBinding::make("ctrl-shift-right", SelectWordRight {}, in),
        KeyBinding::make("shift-home", SelectToHome {}, in),
        KeyBinding::make("shift-end", SelectToEnd {}, in),
        KeyBinding::make("secondary-a", SelectAll {}, in),
        KeyBinding::make("secondary-c", Copy {}, in),
        KeyBinding::make("secondary-x", Cut {}, in),
        KeyBinding::make("secondary-v", Paste {}, in),
        KeyBinding::make("secondary-z", Undo {}, in),
        KeyBinding::make("secondary-shift-z", Redo {}, in),
        KeyBinding::make("secondary-y", Redo {}, in),
        KeyBinding::make("escape", Escape {}, in),
        KeyBinding::make("enter", Enter {}, in),
        KeyBinding::make("secondary-enter", Enter { true }, in),
        KeyBinding::make("shift-enter", Newline {}, "Input && multi_line"),

        KeyBinding::make("up", SelectPrev {}, "List"),
        KeyBinding::make("down", SelectNext {}, "List"),
        KeyBinding::make("home", SelectFirst {}, "List"),
        KeyBinding::make("end", SelectLast {}, "List"),
        KeyBinding::make("enter", Confirm {}, "List"),
        KeyBinding::make("secondary-enter", Confirm { true }, "List"),
        KeyBinding::make("escape", Cancel {}, "List"),

        KeyBinding::make("up", SelectPrev {}, "Menu"),
        KeyBinding::make("down", SelectNext {}, "Menu"),
        KeyBinding::make("enter", Confirm {}, "Menu"),
        KeyBinding::make("escape", Cancel {}, "Menu"),

        KeyBinding::make("up", SelectPrev {}, "Tree"),
        KeyBinding::make("down", SelectNext {}, "Tree"),
        KeyBinding::make("left", CollapseItem {}, "Tree"),
        KeyBinding::make("right", ExpandItem {}, "Tree"),
        KeyBinding::make("enter", Confirm {}, "Tree"),

        KeyBinding::make("home", ScrollToStart {}, "ScrollColumn"),
        KeyBinding::make("end", ScrollToEnd {}, "ScrollColumn"),
        KeyBinding::make("pageup", ScrollPageUp {}, "ScrollColumn"),
        KeyBinding::make("pagedown", ScrollPageDown {}, "ScrollColumn"),

        KeyBinding::make("escape", Cancel {}, "Dialog"),
        KeyBinding::make("escape", Cancel {}, "Sheet"),
        KeyBinding::make("enter", Confirm {}, "Dialog"),
        KeyBinding::make("escape", Cancel {}, "Popover"),

        // Controls pressed from the keyboard, and Tab moving it when nothing takes Tab.
        KeyBinding::make("enter", gui::Activate {}, "Button"),
        KeyBinding::make("space", gui::Activate {}, "Button"),
        KeyBinding::make("space", gui::Activate {}, "Toggle"),
        KeyBinding::make_fallback("tab", gui::FocusNext {}),
        KeyBinding::make_fallback("shift-tab", gui::FocusPrevious {}),
    });
    (void)Theme::of(app);
    // The kit's icons, unless the application installed a source with icons already.
    if (auto icons = app.asset_source().list("icons/"); icons && icons->empty())
        app.set_asset_source(asset_source());
}

} // namespace kit
