#pragma once

// The page harness (tests/support/page) on the Git page, with the few steps of the Git
// page's own that its tests share: opening it on a scratch repository, a fresh reload,
// the commit message, typing into the open file, its palette part and its breadcrumbs.

#include "pages/git_page/git_page.h"

#include "editor/editor.h"
#include "kit/root.h"
#include "tests/support/page/page_test.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page {

using namespace std::chrono_literals;

class GitPageTest : public test_support::PageTest<GitPage> {
protected:
    using PageTest::open_page;
    // Opens the page on `repo` (none: on no repository), recorded as the most recent one.
    void open_page(const git_test::ScratchRepo* repo, gui::Size size = { 1200, 700 })
    {
        if (repo)
            remember_repository(*repo);
        open_page(size);
    }
    void open_page_on(const git_test::ScratchRepo& repo) { open_page(&repo); }
    // As `open_page_on`, in the page's first size.
    void open_repo(const git_test::ScratchRepo& repo)
    {
        remember_repository(repo);
        open_page();
    }

    // Takes a fresh status snapshot and waits for it.
    void reload()
    {
        on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.reload_status(cx); });
        settle();
    }

    void set_commit_message(std::string text)
    {
        state().composer().input().update(
            t.app(), [&](kit::InputState& input, gui::Context<kit::InputState>& cx) { input.set_value(text, cx); });
    }
    std::string commit_message() { return state().composer().message(t); }

    // Replaces the open file's first character range with `text`, as typing would.
    void type_in_editor(std::string_view text)
    {
        auto editor = state().diff_area().read(t).editor();
        ASSERT_TRUE(editor);
        editor->update(t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
            e.set_selection({ 0, 0 }, cx);
            e.replace_text_in_range(std::nullopt, text, cx);
        });
        settle();
    }

    // Hands `action` to the page's part of the palette, as the palette would.
    ui::command_palette::CommandPaletteResult run(ui::command_palette::CommandPaletteAction action)
    {
        return run_palette_action(ui::command_palette::CommandPalettePageKind::Git, std::move(action));
    }

    // The page's breadcrumbs since `record_breadcrumbs`, oldest first.
    std::vector<std::string> git_breadcrumbs() { return breadcrumbs("git.action"); }

    // Writes the window in light and dark to the Git page's screenshot folder.
    void capture_light_and_dark(const std::string& name) { PageTestBase::capture_light_and_dark("git_page", name); }
};

} // namespace workspace::git_page
