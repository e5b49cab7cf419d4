/*
 * Checks the path from a route to its key context, and from an installation to the shortcuts that
 * really fire. The fixture opens a minimal page whose root carries the current generation, sends
 * keystrokes to its window and counts the listener calls. Keymap sizes show that installations
 * only add bindings, while the counts show that the newest generation alone responds. Tests that
 * install again with a page open must refresh and draw before sending keys or resolving against
 * the focus.
 */
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_overrides.h"

#include "workspace/actions/actions.h"

#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/test/test_app.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace workspace::shortcuts {
namespace {

TEST(KeyContextForPathname, MapsRoutesToPageContexts)
{
    struct Case {
        std::string_view path;
        std::string_view context;
    };
    // Paths that match no known route, such as "/github/", "/settings/x" or one with a doubled
    // leading slash, end up in the Git context. A pull request needs its number: ".../pull" alone
    // still counts as the repository page.
    const Case cases[] = {
        { "/git", kGitContext },
        { "/", kGitContext },
        { "/github", kGithubHomeContext },
        { "/github/", kGitContext },
        { "/github/octo", kGitContext },
        { "/github/octo/site", kRepositoryContext },
        { "/github/octo/site/issues", kRepositoryContext },
        { "/github/octo/site/code", kRepositoryCodeContext },
        { "/github/octo/site/code/src/lib", kRepositoryCodeContext },
        { "/github/octo/pull/code", kRepositoryContext },
        { "/github/octo/site/pull", kRepositoryContext },
        { "/github/octo/site/pull/12", kPullRequestContext },
        { "/github/octo/site/pull/12/conversation", kPullRequestContext },
        { "/github/octo/site/pull/12/changes", kPullRequestChangesContext },
        { "//github/octo/site", kGitContext },
        { "/git-config", kGitConfigContext },
        { "/settings", kSettingsContext },
        { "/settings/x", kGitContext },
        { "/about", kAboutContext },
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_context_for_pathname(c.path), c.context) << c.path;
}

// Tallies of listener calls, one per action the test page listens for.
struct Counts {
    int pulls = 0;
    int refreshes = 0;
    int palettes = 0;
};

// The least of a workspace: a root with the page's key context and an inner focusable
// box that can carry an excluded context (a palette, a select, the recording page).
struct Page {
    std::string path = "/git";
    std::string inner_context = "Inner";
    gui::FocusHandle root_focus;
    gui::FocusHandle inner_focus;
    // Shared, because the listeners made in each render keep their own pointer and must add to the
    // same tallies the test reads.
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

    // The context text is computed during the render, so the page goes on naming the old
    // generation until it is rendered again.
    gui::AnyElement render(gui::Window&, gui::Context<Page>& cx)
    {
        auto counts = this->counts;
        return gui::div()
            .size_full()
            .key_context(current_key_context_for_pathname(path, cx.app()))
            .track_focus(root_focus)
            .on_action<workspace::PullChanges>([counts](const auto&, gui::Window&, gui::App&) { ++counts->pulls; })
            .on_action<workspace::RefreshCurrentPage>(
                [counts](const auto&, gui::Window&, gui::App&) { ++counts->refreshes; })
            .on_action<workspace::ShowCommandPalette>(
                [counts](const auto&, gui::Window&, gui::App&) { ++counts->palettes; })
            .child(gui::div().key_context(inner_context).track_focus(inner_focus).size(gui::px(10)));
    }
};

class KeyBindingsTest : public testing::Test {
protected:
    // Points the configuration directory at scratch space, keeping the user's own settings out of
    // the tests.
    void SetUp() override { setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Puts the page in a new entity, opens a window on it and focuses its root. The entity
    // replaces the one in page_, so counts() reports on the page opened last.
    gui::test::TestWindow open_page(Page page)
    {
        page.root_focus = gui::FocusHandle::create();
        page.inner_focus = gui::FocusHandle::create();
        page_ = t_.app().new_entity(std::move(page));
        auto window = t_.open_window<Page>([this](gui::Window&, gui::App&) { return *page_; });
        // Keystrokes and the focus lookup both depend on what is focused, so the root takes focus
        // before the first draw.
        page_->read(t_).root_focus.focus(window.window());
        window.draw();
        return window;
    }
    const Counts& counts() { return *page_->read(t_).counts; }
    // Leaves the app at generation 2, with one reserved set and two customizable sets in the
    // keymap.
    void start_up()
    {
        // Start-up installs, then the workspace loads the overrides and installs again.
        install_app_key_bindings(t_);
        install_app_key_bindings(t_);
    }

    test_support::ScratchDir scratch_;
    gui::test::TestApp t_;
    std::optional<gui::Entity<Page>> page_;
};

TEST_F(KeyBindingsTest, FirstRunBindsReservedOnceAndTwoGenerationsOfWhichOnlyTheNewestMatches)
{
    EXPECT_EQ(current_shortcut_generation(t_), 0u);
    EXPECT_EQ(
        current_key_context_for_pathname("/about", t_), "Workspace WorkspaceAbout workspace_shortcuts_generation=0");
    start_up();
    // 40 reserved less the character palette and the document-wide Home and End, which
    // have no binding here.
    EXPECT_EQ(t_.app().keymap().size(), 37u + 23u + 23u);
    EXPECT_EQ(current_shortcut_generation(t_), 2u);
    EXPECT_EQ(current_key_context_for_pathname("/github/octo/site/pull/12", t_),
        "Workspace WorkspaceGithubPr workspace_shortcuts_generation=2");

    auto window = open_page({});
    // Both generations bind Ctrl+U to this action, but the root names generation 2, so only that
    // binding applies.
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-u"));
    EXPECT_EQ(counts().pulls, 1); // one listener call: the older generation did not match
    // Super+U is not the shortcut on this desktop.
    window.simulate_keystrokes("cmd-u");
    EXPECT_EQ(counts().pulls, 1);
}

TEST_F(KeyBindingsTest, AnOverrideInstallsANewGenerationAndTheOldKeystrokeStopsMatching)
{
    start_up();
    auto window = open_page({});
    // Storing the override does not touch the keymap; the installation on the next line picks it
    // up.
    set_shortcut_override(t_, ShortcutId::PullChanges, gui::Keystroke::from("ctrl-alt-p"));
    install_app_key_bindings(t_);
    window.window().refresh(); // the workspace root re-renders with the new generation
    window.draw();

    EXPECT_EQ(current_shortcut_generation(t_), 3u);
    EXPECT_EQ(t_.app().keymap().size(), 37u + 3 * 23u);
    // The Ctrl+U bindings of generations 1 and 2 are still in the keymap, yet the root now asks
    // for 3.
    window.simulate_keystrokes("ctrl-u");
    EXPECT_EQ(counts().pulls, 0);
    // Modifiers are written in another order than in the override, which must not matter.
    window.simulate_keystrokes("alt-ctrl-p");
    EXPECT_EQ(counts().pulls, 1);
    // Untouched shortcuts keep working at the new generation.
    window.simulate_keystrokes("ctrl-k");
    EXPECT_EQ(counts().palettes, 1);
}

TEST_F(KeyBindingsTest, NoCustomizableShortcutFiresInsideAnExcludedContext)
{
    start_up();
    for (std::string context : { "CommandPalette", "WorkspaceShortcutRecording", "GitRepoSelect", "GitBranchSelect" }) {
        // A fresh page per context starts its tallies at zero, so the final count of 1 comes from
        // the last keystroke alone.
        Page page;
        page.inner_context = context;
        auto window = open_page(std::move(page));
        page_->read(t_).inner_focus.focus(window.window());
        window.draw();
        window.simulate_keystrokes("ctrl-r ctrl-k");
        EXPECT_EQ(counts().refreshes, 0) << context;
        EXPECT_EQ(counts().palettes, 0) << context;
        // With focus back on the page the same keys work.
        page_->read(t_).root_focus.focus(window.window());
        window.draw();
        window.simulate_keystrokes("ctrl-r");
        EXPECT_EQ(counts().refreshes, 1) << context;
    }
}

TEST_F(KeyBindingsTest, ShortcutsFireOnlyOnTheirPages)
{
    start_up();
    Page settings;
    settings.path = "/settings";
    auto window = open_page(std::move(settings));
    // Pull is bound to the Git page and refresh to the Git and GitHub pages, so neither fires in
    // settings. The command palette asks only for "Workspace", which the settings context
    // includes.
    window.simulate_keystrokes("ctrl-u ctrl-r ctrl-k");
    EXPECT_EQ(counts().pulls, 0);
    EXPECT_EQ(counts().refreshes, 0);
    EXPECT_EQ(counts().palettes, 1);
}

TEST_F(KeyBindingsTest, TheGenerationStaysAtItsLargestValue)
{
    start_up();
    // Sets the counter by hand, as reaching the limit through installations is out of the
    // question. The flag stays true so that the reserved bindings count as installed.
    t_.app().set_global(ShortcutGeneration { std::numeric_limits<std::uint32_t>::max(), true });
    const auto before = t_.app().keymap().size();
    install_app_key_bindings(t_);
    EXPECT_EQ(current_shortcut_generation(t_), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(t_.app().keymap().size(), before + 23); // no second set of reserved bindings
}

TEST_F(KeyBindingsTest, ResolvedKeystrokeFollowsOverridesAndFallsBackToFocusThenDefault)
{
    start_up();
    auto window = open_page({});
    auto resolved = [&](ShortcutId id, std::string_view context) {
        return resolved_shortcut_keystroke_in(t_, window.window(), id, context).to_string();
    };
    EXPECT_EQ(resolved(ShortcutId::ShowCommandPalette, kPullRequestContext), "ctrl-k");
    // No binding of Commit Changes matches on GitHub home; the focused Git page has one.
    EXPECT_EQ(resolved(ShortcutId::CommitChanges, kGithubHomeContext), "ctrl-enter");

    // Replaces the whole map in the app global, so this is the only override in force.
    ShortcutOverrides::set(t_, { { ShortcutId::CommitChanges, "ctrl-alt-enter" } });
    install_app_key_bindings(t_);
    window.window().refresh();
    window.draw();
    // Found by the first lookup: the Git context at generation 3 matches only the binding built
    // from the override.
    EXPECT_EQ(resolved(ShortcutId::CommitChanges, kGitContext), "ctrl-alt-enter");

    // Neither the context nor the focus has a binding: the default.
    Page about;
    about.path = "/about";
    auto about_window = open_page(std::move(about));
    // The override from above is still set, but the last fallback reads the table, hence
    // "ctrl-enter" and not "ctrl-alt-enter".
    EXPECT_EQ(resolved_shortcut_keystroke_in(t_, about_window.window(), ShortcutId::CommitChanges, kGithubHomeContext)
                  .to_string(),
        "ctrl-enter");
}

} // namespace
} // namespace workspace::shortcuts
