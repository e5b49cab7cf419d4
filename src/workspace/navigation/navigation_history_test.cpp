/*
 * Checks the history's push and pop rules, the redirect for signed-out users, and how repository
 * and pull request targets reach the page handles. Each test starts at "/git" with an empty
 * history and a sign-in state that has been installed but not set. The tests move through the
 * static functions and compare the router's path and the entries; the handle tests use recording
 * lambdas or no handles at all.
 */
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace {
namespace {

using Entries = std::vector<std::string>;

class NavigationHistoryTest : public ::testing::Test {
protected:
    NavigationHistoryTest()
    {
        Router::init(t);
        AuthStateStore::install(t);
        NavigationHistory::install(t);
        // Sets the start path without pushing, so the expected entries hold only what a test
        // itself navigates.
        NavigationHistory::set_pathname(t, "/git");
    }
    void sign_in()
    {
        AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "Octo", .email = "o@example.com" } });
    }
    void sign_out() { AuthStateStore::set(t, AuthUnauthenticated {}); }
    std::string path() { return Router::pathname(t); }
    Entries entries() { return NavigationHistory::entries(t); }

    gui::test::TestApp t;
};

TEST_F(NavigationHistoryTest, NavigateSkipsTheShownPathAndBackPopsToGitWhenEmpty)
{
    NavigationHistory::navigate(t, "/settings");
    EXPECT_EQ(path(), "/settings");
    EXPECT_EQ(entries(), Entries { "/git" });

    NavigationHistory::navigate(t, "/settings");
    // The path is already shown, so a second "/git" or a "/settings" entry here would mean that
    // the early return was lost.
    EXPECT_EQ(entries(), Entries { "/git" });

    NavigationHistory::navigate_back(t);
    EXPECT_EQ(path(), "/git");
    EXPECT_TRUE(entries().empty());

    NavigationHistory::navigate(t, "/about");
    NavigationHistory::navigate_back(t);
    // The first back used up the only entry, so this one falls back to "/git" and leaves the
    // history empty.
    NavigationHistory::navigate_back(t);
    EXPECT_EQ(path(), "/git");
    EXPECT_TRUE(entries().empty());
}

TEST_F(NavigationHistoryTest, ReturningToAnEarlierPathStillPushes)
{
    sign_in();
    NavigationHistory::navigate(t, "/github");
    NavigationHistory::navigate(t, "/git");
    NavigationHistory::navigate(t, "/github");
    // The history is a plain stack with no merging of repeats: the moves leave "/git", then
    // "/github", then "/git" again, and each departure is kept.
    EXPECT_EQ(entries(), (Entries { "/git", "/github", "/git" }));
}

TEST_F(NavigationHistoryTest, SignedOutGithubPathsLeadToGithubHome)
{
    sign_out();
    NavigationHistory::navigate(t, "/github/octo/app");
    EXPECT_EQ(path(), "/github");
    EXPECT_EQ(entries(), Entries { "/git" });

    NavigationHistory::navigate(t, "/github/octo/app/pull/3");
    EXPECT_EQ(path(), "/github");
    // The second protected path was asked for while "/github" was shown, so nothing was pushed and
    // "/github" does not become its own back entry.
    EXPECT_EQ(entries(), Entries { "/git" });

    // "/github" itself needs no account.
    NavigationHistory::navigate(t, "/settings");
    NavigationHistory::navigate(t, "/github");
    EXPECT_EQ(path(), "/github");
}

TEST_F(NavigationHistoryTest, UnknownSignInStateCountsAsSignedOut)
{
    // The fixture installs the store without setting a state, and no sign_in call follows, so the
    // redirect must apply here as well.
    NavigationHistory::navigate(t, "/github/octo/app");
    EXPECT_EQ(path(), "/github");
}

TEST_F(NavigationHistoryTest, BackToAProtectedPathWhileSignedOutConsumesItAndEndsOnGithub)
{
    sign_in();
    NavigationHistory::navigate(t, "/github/octo/app");
    NavigationHistory::navigate(t, "/settings");
    sign_out();
    NavigationHistory::navigate_back(t);
    EXPECT_EQ(path(), "/github");
    // The entries were "/git" and "/github/octo/app" before the back move. The protected one is
    // popped although "/github" is shown in its place, which leaves "/git" for the next back.
    EXPECT_EQ(entries(), Entries { "/git" });
}

TEST_F(NavigationHistoryTest, RepoAndPrTargetsGoThroughThePageHandles)
{
    sign_in();
    std::vector<std::string> calls;
    t.app().set_global(GithubRepoPageHandle {
        .show_with_target_fn =
            [&](const std::string& owner, const std::string& repo, const GithubRepoTarget& target, gui::App& app) {
                // std::get throws if another target type arrives, so this line also checks that
                // the IssueList kind was mapped to the issue list target.
                auto issue = std::get<RepoIssueListTarget>(target);
                calls.push_back(owner + "/" + repo + " issue " + std::to_string(issue.issue_number.value_or(0)));
                // Stands in for the page's own part: the handle functions do not navigate for a
                // repository, so the path changes only because this lambda does it.
                NavigationHistory::navigate(app, "/github/" + owner + "/" + repo);
            },
    });
    t.app().set_global(GithubPrDetailsPageHandle {
        .show_fn =
            [&](const std::string& owner, const std::string& repo, std::uint64_t number, const GithubPrBackTarget& back,
                const GithubPrOpenTarget& open, gui::App&) {
                std::string back_text = back ? "[" + back->owner + "/" + back->repo + "]" : "default";
                // Only a target that differs from the default adds text, so a changed or lost open
                // target shows up in the recorded call.
                std::string open_text = open == GithubPrOpenTarget {}
                    ? ""
                    : " comment " + std::to_string(open.review_comment_id.value_or(0));
                calls.push_back(owner + "/" + repo + "#" + std::to_string(number) + " back " + back_text + open_text);
            },
    });

    using Repo = std::pair<std::string, std::string>;
    open_repo_target(t, "octo", "app", GithubRepoTargetKind::IssueList, 42);
    EXPECT_EQ(path(), "/github/octo/app");
    open_pr_target(t, "octo", "app", 7, GithubPrOpenTarget {});
    open_pr_target(t, "octo", "app", 8, GithubPrOpenTarget { .review_comment_id = 5 }, Repo { " octo", "app " });
    // A blank owner makes the whole back target empty, so this call is recorded as "default" like
    // the one without a return repository.
    open_pr_target(t, "octo", "app", 9, GithubPrOpenTarget {}, Repo { " ", "app" });
    // The back target keeps the texts as given; the open target reaches the page unchanged.
    EXPECT_EQ(calls,
        (std::vector<std::string> { "octo/app issue 42", "octo/app#7 back default",
            "octo/app#8 back [ octo/app ] comment 5", "octo/app#9 back default" }));
}

// No handle and no page maker is installed, so each call finds an empty function: actions do
// nothing, queries answer false and the path stays put.
TEST_F(NavigationHistoryTest, HandlesWithoutAPageDoNothing)
{
    open_repo_target(t, "octo", "app", GithubRepoTargetKind::RepositoryOverview);
    open_pr_target(t, "octo", "app", 7, GithubPrOpenTarget {});
    GitPageHandle::refresh_page(t);
    EXPECT_FALSE(GitPageHandle::is_refreshing(t));
    EXPECT_FALSE(GithubPageHandle::is_loading(t));
    EXPECT_EQ(path(), "/git");
}

} // namespace
} // namespace workspace
