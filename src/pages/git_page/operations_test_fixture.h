#pragma once

// The page test with what the tests of operation outcomes, confirmations and the palette
// share: the commit message, fresh reloads, notifications, dialogs and the palette's
// registered part.

#include "kit/root.h"
#include "pages/git_page/page_test_fixture.h"
#include "workspace/palette/page_palettes.h"

namespace workspace::git_page::test {

class OperationsTest : public PageTest {
protected:
    void open_page_on(const git_test::ScratchRepo& repo) { open_page(&repo); }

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
    std::string commit_message() { return state().composer().input().read(t).value(); }

    std::vector<kit::Notification> notifications()
    {
        auto root = kit::root_of(window->window(), t);
        return root ? root->read(t).notifications() : std::vector<kit::Notification> {};
    }
    std::string last_notification()
    {
        auto shown = notifications();
        return shown.empty() ? "" : shown.back().title.value_or("") + ": " + shown.back().message;
    }
    void click(std::string_view id)
    {
        window->draw();
        window->simulate_click(id);
        settle();
    }

    // Hands `action` to the page's part of the palette, as the palette would.
    ui::command_palette::CommandPaletteResult run(ui::command_palette::CommandPaletteAction action)
    {
        auto* build = palette::PagePalettes::commands(t, ui::command_palette::CommandPalettePageKind::Git);
        EXPECT_TRUE(build);
        auto answer = (*build)(window->window(), t).on_action(action, window->window(), t);
        settle();
        return answer.value_or(std::unexpected(std::string("<left to the shell>")));
    }
};

} // namespace workspace::git_page::test
