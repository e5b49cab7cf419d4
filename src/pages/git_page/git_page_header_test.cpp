/*
 * Checks the header in two ways. A plain table test feeds made-up facts to `header_pr_status` and
 * needs no window. The window tests open the page, sign a user in through the auth store and then
 * read the drawn buttons by id. The push and pull test works on real scratch repositories, and
 * calls `settle()` after each background step before it looks at the counts.
 */
#include "pages/git_page/git_page_harness.h"
#include "pages/git_page/git_page_header.h"

#include "workspace/navigation/page_handles.h"

namespace workspace::git_page {
namespace {

using git::branch::BranchStatus;
using git_test::ScratchRepo;

// Each row gives one set of facts and the kind expected from it.
TEST(HeaderPrStatus, FollowsSignInUpstreamAndTheLookup)
{
    const BranchStatus published { "feature", 1, 0, true };
    const BranchStatus unpublished { "feature", 0, 0, false };
    // Given an upstream, commits of its own and an open pull request in its row, so that only the
    // name "HEAD" can lead to None.
    const BranchStatus detached { "HEAD", 0, 0, true };
    api::GithubPullRequest found;
    found.number = 42;
    found.repository = { "octo", "repo" };
    // Builds a lookup as the page would hold it: a pull request is present only in the open and
    // merged states.
    auto lookup = [&](BranchPrState state) {
        const bool has_pr = state == BranchPrState::OpenPr || state == BranchPrState::MergedPr;
        return BranchPrView { state, has_pr ? std::optional(found) : std::nullopt, std::nullopt };
    };
    using S = BranchPrState;
    using K = HeaderPrKind;
    struct Case {
        const char* name;
        HeaderPrFacts facts;
        HeaderPrKind kind;
    };
    // The facts stand in the order GitHub context, signed in, branch, unpublished commits, lookup.
    // The first three rows each take one thing away from the "none found" row, which on its own
    // gives Create.
    for (const Case& c : std::vector<Case> {
             { "no GitHub remote", { false, true, published, false, lookup(S::NoPr) }, K::None },
             { "signed out", { true, false, published, false, lookup(S::NoPr) }, K::None },
             { "no branch status", { true, true, std::nullopt, false, lookup(S::NoPr) }, K::None },
             { "looking up", { true, true, published, false, lookup(S::Loading) }, K::Checking },
             { "open", { true, true, published, false, lookup(S::OpenPr) }, K::Open },
             { "merged", { true, true, published, false, lookup(S::MergedPr) }, K::Open },
             { "none found", { true, true, published, false, lookup(S::NoPr) }, K::Create },
             // A failed lookup offers no "Create PR": the branch may well have one.
             { "lookup failed", { true, true, published, false, lookup(S::Failed) }, K::None },
             { "no lookup", { true, true, published, false, lookup(S::None) }, K::None },
             { "detached", { true, true, detached, true, lookup(S::OpenPr) }, K::None },
             { "unpublished with commits", { true, true, unpublished, true, lookup(S::None) }, K::PublishAndCreate },
             { "unpublished, nothing of its own", { true, true, unpublished, false, lookup(S::None) }, K::None },
         }) {
        HeaderPrStatus status = header_pr_status(c.facts);
        EXPECT_EQ(status.kind, c.kind) << c.name;
        // The other kinds carry no reference, so it is compared only here.
        if (c.kind == K::Open) {
            EXPECT_EQ(status.pull_request, (HeaderPrRef { "octo", "repo", 42 })) << c.name;
        }
    }
}

class HeaderTest : public GitPageTest {
protected:
    // After the page has read the keychain (which signs nobody in here).
    void sign_in(UserRole role)
    {
        // The header reads the store while it is drawn, so the window has to be refreshed and
        // settled before a test looks for the result.
        AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "dev", .role = role } });
        window->window().refresh();
        settle();
    }
};

TEST_F(HeaderTest, WithoutARepositoryOnlyTheRepositorySelectWorks)
{
    open_page(nullptr);
    // An administrator, because for other roles the terminal toggle would be missing instead of
    // disabled.
    sign_in(UserRole::Admin);
    EXPECT_TRUE(window->find("git-header-repo-select")->enabled);
    EXPECT_FALSE(window->find("git-header-branch-select")->enabled);
    EXPECT_FALSE(window->find("git-fetch-button")->enabled);
    ASSERT_TRUE(window->find("git-toggle-terminal-sidebar"));
    EXPECT_FALSE(window->find("git-toggle-terminal-sidebar")->enabled);
    // Counts need a branch status, and without a repository there is none.
    EXPECT_FALSE(window->find("branch-ahead-push"));
    EXPECT_FALSE(window->find("git-branch-pr-status"));
}

// Follows one repository through fetch, a refused push, pull and a push that works. The steps
// build on each other, so their order matters.
TEST_F(HeaderTest, CountsPushAndPullAndFetchShowsItsWork)
{
    ScratchRepo repo;
    ScratchRepo& remote = repo.add_bare_remote();
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    // `-u` sets the upstream against which ahead and behind are counted.
    repo.git({ "push", "-q", "-u", "origin", "main" });
    // Two commits only on the remote.
    ScratchRepo other;
    // A second repository on the same remote stands in for another person's work, so the first one
    // does not know of the new commits.
    other.git({ "remote", "add", "origin", remote.path() });
    other.git({ "fetch", "-q", "origin" });
    other.git({ "checkout", "-q", "-b", "main", "origin/main" });
    other.write("b.txt", "b\n");
    other.commit_all("theirs 1");
    other.write("c.txt", "c\n");
    other.commit_all("theirs 2");
    other.git({ "push", "-q", "origin", "main" });
    open_page(&repo);
    sign_in(UserRole::User);

    EXPECT_EQ(text("branch-ahead-push"), "0");
    // Still 0 although the remote is two commits on: the count compares with what was last
    // fetched.
    EXPECT_EQ(text("branch-behind-pull"), "0");
    // The terminal is for administrators.
    EXPECT_FALSE(window->find("git-toggle-terminal-sidebar"));

    // Fetch runs in the background, then the new count is there.
    on_page([&](GitPage& p, auto& cx) { p.remote().fetch(p, repo.path(), cx); });
    // Has to be checked before `settle()`, which waits for the work to finish.
    EXPECT_TRUE(state().remote().fetch_in_flight());
    settle();
    EXPECT_TRUE(window->find("git-fetch-button")->enabled);
    EXPECT_EQ(text("branch-behind-pull"), "2");

    // Behind: the push count refuses, the pull count pulls.
    window->simulate_click("branch-ahead-push");
    settle();
    EXPECT_EQ(text("branch-behind-pull"), "2");
    on_page([&](GitPage& p, auto& cx) { p.remote().pull(p, repo.path(), cx); });
    EXPECT_TRUE(state().remote().sync_in_flight());
    settle();
    EXPECT_FALSE(window->find("git-branch-syncing"));
    EXPECT_EQ(text("branch-behind-pull"), "0");

    // Ahead: the push count pushes.
    repo.write("d.txt", "d\n");
    repo.commit_all("mine");
    // The commit was made outside the page, so the page is told to read the status again.
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_EQ(text("branch-ahead-push"), "1");
    window->simulate_click("branch-ahead-push");
    settle();
    EXPECT_EQ(text("branch-ahead-push"), "0");
    // Compares the commits themselves, so a count that merely went back to 0 would not be enough.
    EXPECT_EQ(remote.git({ "rev-parse", "main" }), repo.git({ "rev-parse", "HEAD" }));
}

} // namespace
} // namespace workspace::git_page
