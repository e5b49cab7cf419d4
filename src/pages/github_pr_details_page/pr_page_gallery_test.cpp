// Draws the pull-request page while it loads, loaded on each tab, and with a failed
// load, light and dark, to build/screenshots/github_pr_details_page/.

#include <gtest/gtest.h>

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

class PrPageGallery : public test_support::PageTest<GithubPrDetailsPage> {
protected:
    void SetUp() override
    {
        backend();
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        User user;
        user.github_login = std::string(test_support::world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
        open_page({ 1100, 700 });
    }

    void show(GithubPrOpenTarget target = {})
    {
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, target);
    }

    void capture(const std::string& name) { capture_light_and_dark("github_pr_details_page", name); }
};

TEST_F(PrPageGallery, Loading)
{
    show();
    settle();
    // As the page looks before the details arrive.
    on_page([](GithubPrDetailsPage& page, auto& cx) {
        page.record.details.reset();
        cx.notify();
    });
    capture("loading");
}

TEST_F(PrPageGallery, LoadedOverviewAndChanges)
{
    show();
    settle();
    ASSERT_TRUE(state().record.details);
    capture("overview");
    click("tab-1");
    capture("changes");
}

TEST_F(PrPageGallery, FailedLoad)
{
    backend().respond("GET", "/github/pr/42", 401, R"({"error":"unauthorized"})");
    show();
    settle();
    EXPECT_EQ(text("pr-details-error"), "unauthorized");
    capture("failed");
}

} // namespace
} // namespace workspace::github_pr_details_page
