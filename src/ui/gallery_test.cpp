// Renders the UI components in their main states, light and dark, and writes PNGs to
// build/screenshots/ui/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "ui/command_palette.h"

namespace ui {
namespace {

using command_palette::CommandPaletteCommand;
using command_palette::CommandPaletteConfig;
using command_palette::CommandPaletteResult;

constexpr kit::ThemeMode kModes[] = { kit::ThemeMode::Light, kit::ThemeMode::Dark };

std::string mode_name(kit::ThemeMode mode)
{
    return mode == kit::ThemeMode::Dark ? "dark" : "light";
}

// A window over a plain page, with the program's own icons.
gui::test::TestWindow open_gallery_window(gui::test::TestApp& t, kit::ThemeMode mode, gui::Size size = { 900, 640 })
{
    t.app().set_asset_source(std::make_shared<assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(
        t, [](gui::Window&, gui::App& app) { return gui::div().size_full().bg(kit::Theme::of(app).colors.background); },
        size);
    kit::Theme::change(t.app(), mode);
    return window;
}

void settle(gui::test::TestApp& t, const gui::test::TestWindow& window)
{
    for (int i = 0; i < 3; ++i) {
        t.run_until_parked();
        window.draw();
    }
}

void save(const gui::test::TestWindow& window, const std::string& name, kit::ThemeMode mode)
{
    auto path = kit::test::screenshot_dir("ui") / (name + "-" + mode_name(mode) + ".png");
    ASSERT_TRUE(window.render_to_image(path.string())) << path;
}

CommandPaletteConfig git_palette()
{
    CommandPaletteConfig config;
    config.commands = { CommandPaletteCommand::switch_branch(), CommandPaletteCommand::commit(),
        { "Push", "Push local commits to the remote branch", command_palette::CommandPaletteCommandKind::Push },
        CommandPaletteCommand::pull(), CommandPaletteCommand::fetch(), CommandPaletteCommand::stash(),
        CommandPaletteCommand::merge_branch(), CommandPaletteCommand::interactive_rebase(),
        CommandPaletteCommand::cherry_pick() };
    for (auto& c : CommandPaletteCommand::default_global_commands(command_palette::CommandPalettePageKind::Git, true))
        config.commands.push_back(c);
    config.branches = { { "main", false }, { "feature/command-palette", false }, { "fix/scrollbar-jump", false },
        { "origin/main", true }, { "origin/release-1.4", true } };
    config.on_action = command_palette::make_handler(
        [](command_palette::CommandPaletteAction, gui::Window&, gui::App&) -> CommandPaletteResult { return {}; });
    return config;
}

TEST(UiGallery, CommandPalette)
{
    for (auto mode : kModes) {
        {
            gui::test::TestApp t;
            auto window = open_gallery_window(t, mode);
            command_palette::open_command_palette(window.window(), t.app(), git_palette());
            settle(t, window);
            window.simulate_keystrokes("down down");
            settle(t, window);
            save(window, "palette-commands", mode);
        }
        {
            gui::test::TestApp t;
            auto window = open_gallery_window(t, mode);
            command_palette::open_command_palette(window.window(), t.app(), git_palette());
            settle(t, window);
            window.simulate_text("interactive");
            window.simulate_keystrokes("enter");
            settle(t, window);
            window.simulate_text("Last");
            window.simulate_keystrokes("enter");
            settle(t, window);
            window.simulate_text("1");
            window.simulate_keystrokes("enter");
            settle(t, window);
            ASSERT_TRUE(window.find("command-palette-error"));
            save(window, "palette-input-error", mode);
        }
        {
            gui::test::TestApp t;
            auto window = open_gallery_window(t, mode);
            auto config = git_palette();
            config.open_on_switch_branch = true;
            command_palette::open_command_palette(window.window(), t.app(), config);
            settle(t, window);
            window.simulate_text("ma");
            settle(t, window);
            save(window, "palette-branches", mode);
        }
    }
}

} // namespace
} // namespace ui
