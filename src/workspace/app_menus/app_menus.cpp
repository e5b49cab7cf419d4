/*
 * Builds the application's menus and sets them again when what they show may have changed. Setting
 * always replaces the whole list, so no item is patched in place. Changes of the shortcut
 * generation and of the sign-in state arrive through two global observers, which share one handler
 * that puts the rebuild off until a window has drawn its next frame.
 */
#include "workspace/app_menus/app_menus.h"

#include "editor/actions.h"
#include "workspace/actions/actions.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/stores/auth_state_store.h"

#include "gui/window.h"

namespace workspace {

std::vector<gui::Menu> build_app_menus()
{
    using gui::EditCommand;
    using gui::MenuItem;
    // Edit items carry an edit command beside their action; the items of the other two menus have
    // an action only.
    return {
        { "Norla",
            {
                MenuItem::action_item("About Norla", OpenAboutPage {}),
                MenuItem::separator(),
                MenuItem::action_item("Settings...", OpenSettingsPage {}),
                MenuItem::separator(),
                MenuItem::action_item("Quit Norla", editor::Quit {}),
            } },
        { "Navigate",
            {
                MenuItem::action_item("Back", NavigateBack {}),
                MenuItem::separator(),
                MenuItem::action_item("Git", OpenGitPage {}),
                MenuItem::action_item("GitHub", OpenGithubPage {}),
                MenuItem::separator(),
                MenuItem::action_item("Git Config", OpenGitConfigPage {}),
            } },
        { "Edit",
            {
                MenuItem::action_item("Undo", editor::Undo {}, EditCommand::Undo),
                MenuItem::action_item("Redo", editor::Redo {}, EditCommand::Redo),
                MenuItem::separator(),
                MenuItem::action_item("Cut", editor::Cut {}, EditCommand::Cut),
                MenuItem::action_item("Copy", editor::Copy {}, EditCommand::Copy),
                MenuItem::action_item("Paste", editor::Paste {}, EditCommand::Paste),
                MenuItem::separator(),
                MenuItem::action_item("Select All", editor::SelectAll {}, EditCommand::SelectAll),
            } },
    };
}

void set_app_menus(gui::App& app)
{
    app.set_menus(build_app_menus());
}

namespace {

// A binding's predicate names the generation that the workspace's key context carries
// from its next frame on; menus set before that frame would show the previous bindings.
void set_app_menus_after_next_frame(gui::App& app)
{
    auto windows = app.windows();
    // Without a window there is no frame to wait for, so the menus are set at once.
    if (windows.empty()) {
        set_app_menus(app);
        return;
    }
    windows.front()->on_next_frame([](gui::Window&, gui::App& app) { set_app_menus(app); });
    // Requests the frame that the callback above waits for; an idle window might otherwise not
    // draw, and the old menus would stay.
    windows.front()->refresh();
}

} // namespace

std::vector<gui::Subscription> keep_app_menus_current(gui::App& app)
{
    // Nothing is set directly here: the handler runs on notifications, and only while the caller
    // keeps the returned subscriptions.
    std::vector<gui::Subscription> subscriptions;
    subscriptions.push_back(app.observe_global<shortcuts::ShortcutGeneration>(set_app_menus_after_next_frame));
    subscriptions.push_back(app.observe_global<AuthStateStore>(set_app_menus_after_next_frame));
    return subscriptions;
}

} // namespace workspace
