// Renders the UI components in their main states, light and dark, and writes PNGs to
// build/screenshots/ui/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/icon.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "ui/command_palette.h"
#include "ui/confirm_dialog.h"
#include "ui/dropdown_select.h"
#include "ui/search_file_palette.h"
#include "ui/status_alert.h"
#include "ui/status_tag.h"
#include "ui/status_theme_ext.h"
#include "ui/text_match.h"

namespace ui {
namespace {

using command_palette::CommandPaletteCommand;
using command_palette::CommandPaletteConfig;
using command_palette::CommandPaletteResult;

// A window over a plain page, with the program's own icons.
gui::test::TestWindow open_gallery_window(gui::test::TestApp& t, gui::Size size = { 900, 640 })
{
    // Set before the window opens, so no drawing of this window can ask an earlier source for an
    // icon. The kit's own source is passed in as well, which lets the pages here use both.
    t.app().set_asset_source(std::make_shared<assets::AppAssets>(kit::asset_source()));
    // The background is read from the theme when the callback runs, not captured beforehand, so a
    // run under the other mode picks up that mode's color.
    auto window = kit::test::open_kit_window(
        t, [](gui::Window&, gui::App& app) { return gui::div().size_full().bg(kit::Theme::of(app).colors.background); },
        size);
    return window;
}

void settle(gui::test::TestApp& t, const gui::test::TestWindow& window)
{
    // Running tasks can change what has to be drawn, and drawing can start new tasks, so the two
    // alternate. Three rounds is a fixed number, not a check that everything is quiet; a component
    // that needs a longer chain would be pictured half-way.
    for (int i = 0; i < 3; ++i) {
        t.run_until_parked();
        window.draw();
    }
}

void save(gui::test::TestApp& t, const gui::test::TestWindow& window, const std::string& name)
{
    // An ASSERT leaves only the function it stands in. A failed capture is recorded against the
    // test and ends this helper, but the calling test carries on after save().
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "ui", name)) << name;
}

CommandPaletteConfig git_palette()
{
    // Built afresh for every caller, so a test may change its copy, as the branch page below does,
    // without affecting the others.
    CommandPaletteConfig config;
    // The nine Git commands come first and the global ones for the Git page are appended after
    // them. Push is the one spelled out by hand, with title, description and kind, where the rest
    // come from factory functions.
    config.commands = { CommandPaletteCommand::switch_branch(), CommandPaletteCommand::commit(),
        { "Push", "Push local commits to the remote branch", command_palette::CommandPaletteCommandKind::Push },
        CommandPaletteCommand::pull(), CommandPaletteCommand::fetch(), CommandPaletteCommand::stash(),
        CommandPaletteCommand::merge_branch(), CommandPaletteCommand::interactive_rebase(),
        CommandPaletteCommand::cherry_pick() };
    for (auto& c : CommandPaletteCommand::default_global_commands(command_palette::CommandPalettePageKind::Git, true))
        config.commands.push_back(c);
    // The flag is true for the two "origin/" names and false for the local ones, so the page has
    // both sorts to show.
    config.branches = { { "main", false }, { "feature/command-palette", false }, { "fix/scrollbar-jump", false },
        { "origin/main", true }, { "origin/release-1.4", true } };
    // Ignores the action and returns an empty result, so choosing a command in the gallery touches
    // no repository.
    config.on_action = command_palette::make_handler(
        [](command_palette::CommandPaletteAction, gui::Window&, gui::App&) -> CommandPaletteResult { return {}; });
    return config;
}

// Each picture has its own block with a new TestApp and window, both destroyed at the closing
// brace, so text typed or rows chosen for one cannot show up in the next.
TEST(UiGallery, CommandPalette)
{
    {
        gui::test::TestApp t;
        auto window = open_gallery_window(t);
        command_palette::open_command_palette(window.window(), t.app(), git_palette());
        settle(t, window);
        // Moves off the initial row, so the picture shows the highlight somewhere other than where
        // the palette opens.
        window.simulate_keystrokes("down down");
        settle(t, window);
        save(t, window, "palette-commands");
    }
    {
        gui::test::TestApp t;
        auto window = open_gallery_window(t);
        command_palette::open_command_palette(window.window(), t.app(), git_palette());
        settle(t, window);
        // Walks through three steps by typing and pressing enter: the rebase command, the entry
        // found by "Last", then the value "1". Each enter is followed by settle, because the next
        // text has to reach the page that the enter brought up.
        window.simulate_text("interactive");
        window.simulate_keystrokes("enter");
        settle(t, window);
        window.simulate_text("Last");
        window.simulate_keystrokes("enter");
        settle(t, window);
        window.simulate_text("1");
        window.simulate_keystrokes("enter");
        settle(t, window);
        // Makes sure the walk ended in the error state. Without it a changed step would still
        // produce a picture, only of the wrong page.
        ASSERT_TRUE(window.find("command-palette-error"));
        save(t, window, "palette-input-error");
    }
    {
        gui::test::TestApp t;
        auto window = open_gallery_window(t);
        auto config = git_palette();
        // Opens the palette directly on the branch list, so no command has to be chosen first.
        config.open_on_switch_branch = true;
        command_palette::open_command_palette(window.window(), t.app(), config);
        settle(t, window);
        // "ma" occurs in "main", "origin/main" and "feature/command-palette" but not in the other
        // two names, so the text can both keep and drop rows.
        window.simulate_text("ma");
        settle(t, window);
        save(t, window, "palette-branches");
    }
}

TEST(UiGallery, FileSearch)
{
    std::vector<search_file_palette::SearchFileEntry> entries;
    // The paths mix top-level files, nested ones, an image and a name without an extension, which
    // gives the list a range of icons and lengths. Each path fills both fields of its entry.
    for (std::string path : { "CMakeLists.txt", "README.md", "src/ui/command_palette.cpp", "src/ui/command_palette.h",
             "src/ui/search_file_palette.cpp", "src/kit/list.cpp", "package.json", "scripts/setup",
             "docs/images/palette.png", "src/gui/platform/qt_platform.cpp" })
        entries.push_back({ path, path });
    gui::test::TestApp t;
    auto window = open_gallery_window(t);
    search_file_palette::open_search_file_palette(window.window(), t.app(), entries,
        search_file_palette::make_open_handler(
            [](std::string, gui::Window&, gui::App&) -> search_file_palette::SearchFileResult {
                // Every attempt to open a file fails with this text, which is how the test brings
                // up the palette's error message without any real file.
                return std::unexpected(std::string("The file is not valid UTF-8 and opens read-only."));
            }));
    settle(t, window);
    window.simulate_text("p");
    // Enter opens the highlighted file and so calls the handler above. The assert that follows
    // confirms the message is on screen before the picture is taken.
    window.simulate_keystrokes("down enter");
    settle(t, window);
    ASSERT_TRUE(window.find("search-file-error"));
    save(t, window, "file-search");
}

// A minimal option type for the DropdownSelect template, which works with the options through
// these members: the value, the selected state, the match against the search text and the drawing
// of a row.
struct GalleryBranch {
    using Value = std::string;
    std::string name;
    bool current = false;
    // The name doubles as the value, so two options with the same name could not be told apart by
    // it.
    std::string value() const { return name; }
    bool is_selected() const { return current; }
    // The query is lowered before the comparison, so typing "Feat" finds the same branches as
    // "feat".
    bool matches(std::string_view query) const { return lower_contains(name, lower_unicode(query)); }
    gui::AnyElement render_item(gui::Window&, gui::App&) const
    {
        // A flex child normally refuses to become narrower than its content. The zero minimum
        // width lets the row shrink, so a long branch name is truncated instead of pushing the
        // menu wider.
        return gui::h_flex()
            .gap(gui::rems(0.5f))
            .min_w(gui::px(0))
            .child(kit::icon("icons/git-branch.svg").size(gui::rems(0.875f)))
            .child(gui::div().truncate().child(name));
    }
};

TEST(UiGallery, DropdownSelectOpen)
{
    gui::test::TestApp t;
    // Repeated here because this test opens its window itself, with its own page, instead of
    // calling open_gallery_window.
    t.app().set_asset_source(std::make_shared<assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(t,
        [](gui::Window&, gui::App& app) {
            const kit::Theme& theme = kit::Theme::of(app);
            std::vector<GalleryBranch> options;
            for (std::string name : { "main", "develop", "feature/command-palette", "feature/dropdown-select",
                     "fix/scrollbar-jump", "release/1.4" })
                options.push_back({ name, name == "feature/command-palette" });
            auto branch = dropdown_select::git_header_branch_select<GalleryBranch>().with_options(options);
            // Disabled and without options, so the header shows an inactive select beside the
            // working one.
            auto repo = dropdown_select::git_header_repo_select<GalleryBranch>().with_disabled(true);
            return gui::h_flex()
                .size_full()
                .items_start()
                .bg(theme.colors.background)
                .child(gui::h_flex()
                           .h(gui::px(44))
                           .border_b()
                           .border_color(theme.colors.border)
                           .child(dropdown_select::DropdownSelect<GalleryBranch>(std::move(repo)))
                           .child(gui::div().w(gui::px(1)).h_full().bg(theme.colors.border))
                           .child(dropdown_select::DropdownSelect<GalleryBranch>(std::move(branch))));
        },
        { 900, 480 });
    settle(t, window);
    window.simulate_click("git-header-branch-select");
    settle(t, window);
    // Of the six names only "feature/command-palette" and "feature/dropdown-select" contain
    // "feat", so the open menu is pictured with its list narrowed to these two.
    window.simulate_text("feat");
    settle(t, window);
    ASSERT_TRUE(window.find("dropdown-select-menu"));
    save(t, window, "dropdown-select");
}

TEST(UiGallery, ConfirmDialog)
{
    gui::test::TestApp t;
    auto window = open_gallery_window(t, { 720, 420 });
    // No key or click is sent after the dialog opens, so the confirm handler only has to exist and
    // its result is not used. The assert looks for the confirm button to prove that the dialog is
    // really up.
    confirm_dialog::open_confirm_dialog(window.window(), t.app(),
        confirm_dialog::ConfirmDialog(
            "Restore all changes?", "Every change in the working tree is discarded. This cannot be undone.")
            .confirm_label("Restore all")
            .cancel_label("Cancel")
            .confirm_style(kit::ConfirmStyle::Danger)
            .on_confirm([](const gui::ClickEvent*, gui::Window&, gui::App&) { return true; }));
    settle(t, window);
    ASSERT_TRUE(window.find("alert-dialog-ok"));
    save(t, window, "confirm-dialog");
}

TEST(UiGallery, StatusTagsAndAlerts)
{
    gui::test::TestApp t;
    t.app().set_asset_source(std::make_shared<assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(t,
        [](gui::Window&, gui::App& app) {
            const kit::Theme& theme = kit::Theme::of(app);
            using status_tag::StatusTag;
            auto tags = gui::h_flex().gap(gui::rems(0.5f)).items_center();
            // Hues are written as degrees over 360 because hsla takes a fraction of the circle:
            // 140 degrees becomes about 0.39, a green. "Closed" and "Info" take their color from
            // the theme instead and can differ between the light and dark pictures.
            const std::pair<const char*, gui::Hsla> states[] = {
                { "Open", gui::hsla(140.f / 360, 0.7f, 0.4f, 1) },
                { "Merged", gui::hsla(265.f / 360, 0.6f, 0.45f, 1) },
                { "Closed", theme.colors.danger },
                { "Draft", gui::hsla(0, 0, 0.4f, 1) },
                { "Info", status_theme_ext::status_blue(theme) },
            };
            for (const auto& [text, color] : states)
                tags.child(StatusTag(color, kit::ControlSize::Small).child(text));
            // Larger than the tags in the loop and with an icon before its text, so both sizes and
            // both layouts appear in one row.
            tags.child(StatusTag(status_theme_ext::status_blue(theme), kit::ControlSize::Medium)
                           .id("status-tag-medium")
                           .child(kit::icon("info").size(gui::rems(0.875f)))
                           .child("Detached HEAD"));
            // The width check after settle depends on this padding: 1.5 rem is 24 px at 16 px per
            // rem, so both sides take 48 of the window's 720 px and leave 672 for an alert, with
            // half a pixel allowed for rounding. Change the padding or the window width and the
            // check has to follow.
            return gui::v_flex()
                .size_full()
                .p(gui::rems(1.5f))
                .gap(gui::rems(1))
                .bg(theme.colors.background)
                .child(std::move(tags))
                .child(status_alert::StatusAlert("alert-detached", status_theme_ext::status_blue(theme),
                    "HEAD is detached at 3f2a91c. Commits made now belong to no branch; create a branch to keep "
                    "them.")
                           .icon("info")
                           .title("Detached HEAD"))
                .child(status_alert::StatusAlert("alert-conflicts", status_theme_ext::status_amber(theme),
                    "3 files have conflicts. Resolve them, stage the files, then continue the merge."))
                .child(status_alert::StatusAlert("alert-error", status_theme_ext::status_red(theme),
                    "git push failed: the remote branch moved since it was last fetched; fetch and try again.")
                           .icon("circle-x")
                           .title("Push failed"));
        },
        { 720, 420 });
    settle(t, window);
    // A long message wraps inside its box instead of widening it.
    EXPECT_LE(window.find("alert-error")->bounds.size.width, 720 - 48 + 0.5f);
    save(t, window, "status");
}

} // namespace
} // namespace ui
