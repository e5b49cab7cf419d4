// Draws the home page signed out and signed in, with a collapsed notification section,
// pinned repositories, saved lists in the smallest window, the management view during a
// drag and the list dialog with suggestions, light and dark, to
// build/screenshots/github_page/.

#include <gtest/gtest.h>

#include "pages/github_page/github_page_test_fixture.h"
#include "pages/github_page/tab_dialog.h"
#include "workspace/config/config_store.h"

namespace workspace::github_page {
namespace {

class GithubPageGallery : public GithubPageTest {
protected:
    void capture(const std::string& name) { capture_light_and_dark("github_page", name); }
};

TEST_F(GithubPageGallery, SignInPrompt)
{
    open_page({ 1400, 860 });
    capture("sign-in");
}

TEST_F(GithubPageGallery, SignedInPanels)
{
    config::ConfigStore::pin_repo("acme/gadgets");
    open_signed_in();
    ASSERT_FALSE(notifications().entries().empty());
    capture("signed-in");

    // acme/widgets collapsed: its header alone, the other section open.
    state().notification_list.update(
        t, [&](NotificationListState& s, auto& cx) { s.click(0, false, window->window(), cx); });
    settle();
    capture("collapsed-notification-section");
}

// Three saved lists in the smallest window: the tabs scrolled to the middle one, both
// edges faded, "Manage tabs" beside them.
TEST_F(GithubPageGallery, SavedListsInTheSmallestWindow)
{
    std::vector<api::GithubHomePullRequestTab> tabs;
    for (auto [id, name] :
        { std::pair { "atlas", "Atlas work" }, { "mine", "My Open PRs" }, { "review", "Need Review" } })
        tabs.push_back({ .id = id, .name = name });
    config::ConfigStore::persist_github_home_pull_request_tabs(tabs);
    open_signed_in({ 820, 560 });
    click("tab-1");
    capture("saved-lists-narrow");
}

TEST_F(GithubPageGallery, ManageViewDuringADrag)
{
    open_signed_in();
    click("tab-2");
    window->simulate_drag_start("github-home-manage-drag-pr-tab-0");
    window->simulate_drag_over("github-home-manage-tab-end-drop-zone");
    capture("manage-drag");
    window->simulate_drop();
}

TEST_F(GithubPageGallery, ListDialogWithSuggestions)
{
    open_signed_in();
    click("tab-2");
    click("github-home-manage-edit-pr-tab-0");
    ASSERT_TRUE(dialog_open());
    click("github-tab-repo-suggestion-acme/widgets");
    capture("list-dialog");
}

} // namespace
} // namespace workspace::github_page
