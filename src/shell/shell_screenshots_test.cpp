// Renders the shell's main screens, light and dark, and writes PNGs to
// build/screenshots/shell/ for a person to look at: the loading screen, the Git route,
// both settings pages and the user menu open.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gui/asset_source.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "shell/workspace_view.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/app_update/app_update_store.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace {
namespace {

// One window passes through all the screens in turn, so each step starts from the route and the
// stored state that the step before it left behind.
TEST(ShellScreenshots, MainScreensLightAndDark)
{
    // The git configuration page creates the global git configuration file.
    git_test::isolate_git_environment();
    // Declared before the app and so destroyed after it, because the configuration directory set
    // below lies inside it.
    test_support::ScratchDir scratch;
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    ::setenv("API_BASE_URL", "http://127.0.0.1:9", 1);
    gui::test::TestApp t;
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    register_actions();
    // Optional because the view can only be created inside the window's callback; it is kept for
    // the notification shown at the end.
    std::optional<gui::Entity<WorkspaceView>> view;
    auto window = t.open_window<kit::Root>(
        [&view](gui::Window& window, gui::App& app) {
            kit::init(app);
            shortcuts::install_app_key_bindings(app);
            // Must come before the view is created: that already makes the pages marked as made at
            // start, and they expect the workspace globals.
            install_workspace_view_globals(app);
            view = WorkspaceView::create(window, app);
            return kit::Root::create(*view, window, app);
        },
        { 1200, 800 });

    auto shot = [&](const std::string& name) {
        // A failed assertion leaves only this lambda. The test is marked as failed, but the
        // screens after it are still captured.
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "shell", name)) << name;
    };

    // With this state the view returns its loading screen before it looks at the route, so no path
    // has to be set yet.
    AuthStateStore::set(t, AuthUnknown {});
    window.draw();
    ASSERT_TRUE(window.find("workspace-loading-version"));
    shot("loading");

    AuthStateStore::set(t, AuthUnauthenticated {});
    NavigationHistory::navigate(t, "/git");
    window.draw();
    ASSERT_TRUE(window.find("page-git"));
    shot("git");

    window.simulate_click("workspace-auth-menu");
    window.draw();
    ASSERT_TRUE(window.find("menu-item-0"));
    shot("user-menu");
    // Dismisses the menu so that it does not stay over the settings screens that follow.
    window.simulate_keystrokes("escape");

    NavigationHistory::navigate(t, "/settings");
    window.draw();
    ASSERT_TRUE(window.find("app-settings"));
    window.simulate_click("settings-page-0");
    shot("settings-general");
    window.simulate_click("settings-page-1");
    window.draw();
    ASSERT_TRUE(window.find("settings-shortcut-edit-show_command_palette"));
    shot("settings-keyboard-shortcuts");
    window.simulate_click("settings-page-0");

    // The update pill and the update notification, for the update screens' set.
    NavigationHistory::navigate(t, "/about");
    app_update::AvailableAppUpdate update { .latest_version = "0.3.0" };
    app_update::AppUpdateStore::set_state(
        t, app_update::AppUpdateState { app_update::AppUpdateState::Available { update } });
    // Setting the state is enough for the pill in the bar. The notification is normally shown by
    // the answer to an update check, which does not run here, so it is pushed by hand.
    view->read(t).show_update_notification(update, t);
    window.draw();
    ASSERT_TRUE(window.find("workspace-global-update-download"));
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "about", "update-pill"));
}

} // namespace
} // namespace workspace
