/*
 * Holds what the list needs independently of its delegate type: registering the actions, binding
 * their keys, and a loading view for delegates that draw none.
 */
#include "ui/variable_list.h"

#include "gui/keymap.h"

namespace ui::variable_list {

// Ignores its argument and returns an error even for an empty object, so the secondary flag is set
// by whoever constructs the action.
Result<std::unique_ptr<gui::Action>> VariableListConfirm::build_from_json(const nlohmann::json&)
{
    return platform::fail("ui_variable_list::VariableListConfirm cannot be built from JSON");
}

void init(gui::App& app)
{
    gui::register_action<VariableListCancel>();
    gui::register_action<VariableListConfirm>();
    gui::register_action<VariableListSelectUp>();
    gui::register_action<VariableListSelectDown>();
    using gui::KeyBinding;
    constexpr std::string_view kContext = "VariableList";
    // Both Enter bindings carry the same action type; only the flag differs, and it ends up in the
    // delegate's `confirm`.
    app.bind_keys({
        KeyBinding::make("escape", VariableListCancel {}, kContext),
        KeyBinding::make("enter", VariableListConfirm { false }, kContext),
        KeyBinding::make("secondary-enter", VariableListConfirm { true }, kContext),
        KeyBinding::make("up", VariableListSelectUp {}, kContext),
        KeyBinding::make("down", VariableListSelectDown {}, kContext),
    });
}

namespace detail {

gui::AnyElement default_loading(gui::App& app)
{
    return gui::h_flex()
        .id("variable-list-loading")
        .size_full()
        .items_center()
        .justify_center()
        .child(kit::spinner().small().color(kit::Theme::of(app).colors.muted_foreground));
}

} // namespace detail

} // namespace ui::variable_list
