#include "norla/application.h"

#include "norla/app_root.h"
#include "norla/library_failure.h"
#include "norla/single_instance.h"
#include "norla/url_channel.h"
#include "norla/url_loop.h"

#include "editor/actions.h"
#include "editor/file_watch.h"
#include "gui/platform/folder_prompt_desktop.h"
#include "gui/platform/qt_platform.h"
#include "kit/actions.h"
#include "kit/assets.h"
#include "kit/folder_prompt_dialog.h"
#include "kit/root.h"
#include "shell/workspace_view.h"
#include "ui/app_assets.h"
#include "ui/ui_init.h"
#include "workspace/actions/actions.h"
#include "workspace/app_menus/app_menus.h"
#include "workspace/core/app_profile.h"
#include "workspace/crash_report/crash_reporter.h"
#include "workspace/crash_report/startup_crash_notification.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/telemetry/error_reporting.h"

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace norla {

namespace {

using workspace::app_profile::AppProfile;

// Becomes the running instance, or forwards `urls` to it. Without a usable socket the
// program still runs, on its own; its start-up URLs then go straight to the channel.
std::variant<std::unique_ptr<SingleInstance>, SingleInstance::Forwarded> claim_instance(
    AppProfile profile, const std::vector<std::string>& urls, const std::shared_ptr<UrlChannel>& channel)
{
    auto folder = SingleInstance::socket_folder(profile == AppProfile::Dev ? "norla.dev" : "norla");
    auto outcome = folder ? SingleInstance::acquire(*folder, urls, channel) : std::unexpected(folder.error());
    if (outcome)
        return std::move(*outcome);
    std::fprintf(stderr, "Failed to set up single-instance forwarding: %s\n", outcome.error().to_string().c_str());
    if (!urls.empty())
        channel->send({ urls, false });
    return std::unique_ptr<SingleInstance>();
}

void activate(gui::App& app)
{
    for (gui::Window* window : app.windows())
        window->activate_window();
}

void open_main_window(gui::App& app)
{
    gui::WindowOptions options; // "Norla", 1200 x 800, centred
    options.min_size = workspace::kMinimumWindowSize;
    auto window = gui::open_window<kit::Root>(app, options, [](gui::Window& window, gui::App& app) {
        return app_root::build_root_views(workspace::WorkspaceView::create(window, app), window, app);
    });
    if (!window) {
        std::fprintf(stderr, "Failed to open the main window: %s\n", window.error().to_string().c_str());
        std::exit(1);
    }
}

} // namespace

gui::Subscription quit_on_quit_action(gui::App& app)
{
    return app.on_action<editor::Quit>([](const editor::Quit&, gui::App& app) { app.quit(); });
}

int main(int argc, char** argv)
{
    const AppProfile profile = workspace::app_profile::current();
    auto channel = std::make_shared<UrlChannel>();
    const std::vector<std::string> urls(argv + 1, argv + argc);
    auto instance = claim_instance(profile, urls, channel);
    if (std::holds_alternative<SingleInstance::Forwarded>(instance))
        return 0;
    auto error_reporting = workspace::sentry_context::start_error_reporting(workspace::sentry_context::dsn_setting());
    if (!error_reporting) {
        std::fprintf(stderr, "%s\n", error_reporting.error().to_string().c_str());
        return 1;
    }
    // Read before the window opens, so that this run's own crash cannot replace it first.
    auto crashed_before = workspace::crash_report::take_pending_startup_crash_report();
    workspace::crash_report::install_crash_reporter();
    // A library that cannot be loaded (libgit2, at the restored repository's first read)
    // is shown in the window; its callers fail with the same error.
    report_library_failures();

    workspace::register_actions();
    editor::register_actions();
    // Shown files are watched for outside changes instead of polled twice a second.
    editor::set_file_watching(true);
    auto app = gui::create_desktop_app(argc, argv);
    // The program's own icons first, then the kit's (six of which they replace).
    app->set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    // Without a portal or a chooser program, the folder is asked for in our own dialog.
    app->set_folder_prompt(gui::create_desktop_folder_prompt(std::make_shared<kit::DialogFolderPrompt>()));

    gui::Subscription quit;
    std::vector<gui::Subscription> menus;
    app->run([&](gui::App& a) {
        kit::init(a);
        ui::init(a);
        workspace::shortcuts::install_app_key_bindings(a);
        workspace::set_app_menus(a);
        menus = workspace::keep_app_menus_current(a);
        workspace::install_workspace_view_globals(a);
        open_main_window(a);
        activate(a);
        if (crashed_before && !a.windows().empty())
            workspace::crash_report::offer_startup_crash_report(*a.windows().front(), std::move(*crashed_before));
        // The workspace view creates it too; the second call does nothing.
        workspace::status_bar::init_status_bar(workspace::status_bar::status_bar_icon());
        start_url_loop(a, channel, activate);
        quit = quit_on_quit_action(a);
    });
    // The tray item goes while the application object it talks through still exists.
    workspace::status_bar::close_status_bar();
    // The instance socket goes before error reporting flushes its last events.
    instance = std::unique_ptr<SingleInstance>();
    return 0;
}

} // namespace norla
