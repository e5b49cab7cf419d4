// Draws the repository page in each of its looks, light and dark, to
// build/screenshots/github_repo_page/: the Overview, the README, the Code tab with a file
// open, a Markdown and an SVG preview, the branch dropdown open, and the list tabs: pull
// requests with active filters, issues on Not Planned, an empty and a loading list.

#include <gtest/gtest.h>

#include "pages/github_repo_page/repo_page_test_fixture.h"

namespace workspace::github_repo_page {
namespace {

// More branches than the world's two, so the open dropdown shows a list.
constexpr std::string_view kGalleryBranches = R"json([
 {"name": "main", "protected": true, "commit": {"sha": "1", "url": "u"}},
 {"name": "feature/retry-budget", "protected": false, "commit": {"sha": "2", "url": "u"}},
 {"name": "fix/timeout-jitter", "protected": false, "commit": {"sha": "3", "url": "u"}},
 {"name": "release/1.4", "protected": true, "commit": {"sha": "4", "url": "u"}},
 {"name": "docs/backoff-guide", "protected": false, "commit": {"sha": "5", "url": "u"}},
 {"name": "Experimental", "protected": false, "commit": {"sha": "6", "url": "u"}}])json";

class RepoPageGallery : public RepoPageTest {
protected:
    void SetUp() override
    {
        RepoPageTest::SetUp();
        backend().respond("GET", "/github/repos/acme/widgets/branches", 200, std::string(kGalleryBranches));
        open_page({ 1280, 760 });
        show();
    }

    void capture(const std::string& name) { capture_light_and_dark("github_repo_page", name); }
};

TEST_F(RepoPageGallery, OverviewAndReadme)
{
    EXPECT_EQ(text("github-repo-full-name"), "acme/widgets");
    capture("overview");
    set_tab(kReadmeTab);
    settle();
    EXPECT_TRUE(window->find("github-repo-readme-body"));
    capture("readme");
}

TEST_F(RepoPageGallery, CodeTabWithFilesAndPreviews)
{
    set_tab(kCodeTab);
    select("src/fetch.rs");
    EXPECT_EQ(text("github-repo-code-file-name"), "fetch.rs");
    capture("code-file");

    select("README.md");
    click("repo-code-markdown-preview");
    EXPECT_TRUE(window->find("github-repo-code-markdown-preview-text"));
    capture("code-markdown-preview");

    select("assets/logo.svg");
    settle();
    ASSERT_TRUE(state().code.svg_preview);
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<const gui::Image>>(*state().code.svg_preview));
    capture("code-svg-preview");
}

TEST_F(RepoPageGallery, BranchDropdownOpen)
{
    set_tab(kCodeTab);
    select("docs/backoff.md");
    click("github-repo-branch-select");
    settle();
    capture("branch-dropdown-open");
}

TEST_F(RepoPageGallery, PullRequestListWithFilters)
{
    set_tab(kPullRequestsTab);
    on_page([](GithubRepoPage& page, auto& cx) {
        page.add_pull_request_filter_token(RepoFilterTokenKind::Labels, "network", cx);
        page.add_pull_request_filter_token(RepoFilterTokenKind::Authors, "@me", cx);
    });
    settle();
    EXPECT_EQ(text("github-repo-pr-count-open"), "1");
    capture("pull-requests-filtered");
}

TEST_F(RepoPageGallery, IssueListOnNotPlanned)
{
    set_tab(kIssuesTab);
    on_page([](GithubRepoPage& page, auto& cx) { page.set_active_issues_tab(2, cx); });
    settle();
    EXPECT_EQ(state().issues.state_tab, RepoIssueStateTab::NotPlanned);
    capture("issues-not-planned");
    on_page([](GithubRepoPage& page, auto& cx) { page.set_active_issues_tab(0, cx); });
    settle();
    capture("issues-open");
}

TEST_F(RepoPageGallery, EmptyAndLoadingLists)
{
    set_tab(kPullRequestsTab);
    on_page([](GithubRepoPage& page, auto& cx) {
        page.add_pull_request_filter_token(RepoFilterTokenKind::Labels, "no-such-label", cx);
    });
    settle();
    EXPECT_TRUE(window->find("github-repo-pull-requests-empty"));
    capture("pull-requests-empty");

    // A fetch on its way: every list shows its placeholder rows (set here, since drawing
    // waits for the calls in flight).
    for (const auto& list : state().list_controls.pull_request_lists)
        list.update(t, [](PullRequestListState& s, auto& cx) {
            s.delegate_mut().loading = true;
            cx.notify();
        });
    settle();
    capture("pull-requests-loading");
}

} // namespace
} // namespace workspace::github_repo_page
