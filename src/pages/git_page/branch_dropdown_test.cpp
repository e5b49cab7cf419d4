/*
 * Tests the Git page's branch dropdown, from building its entries up to real switches in scratch
 * repositories. The plain tests build BranchSelectItem values directly and check search, selection
 * and order without a page. The fixture tests prepare a repository with git commands, open the
 * page on it, pick rows through the window, then compare the page's state with what git reports.
 * Refreshes and switches finish in the background, so a test calls settle() after starting one and
 * before checking its result.
 */
#include "pages/git_page/branch_select_item.h"
#include "pages/git_page/git_page_harness.h"

#include "workspace/navigation/page_handles.h"

namespace workspace::git_page {
namespace {

using git::branch::BranchRef;
using git_test::ScratchRepo;

// Flattens entries to their labels, with " *" after a selected one, so a single comparison covers
// order, text and selection.
std::vector<std::string> labels(const std::vector<BranchSelectItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(*item.label + (item.selected ? " *" : ""));
    return out;
}

// Commits everything with both dates at `seconds`, so the listing's newest-first order
// does not depend on how fast the test runs.
void commit_at(const ScratchRepo& repo, std::string_view message, int seconds)
{
    // Git's raw date form, epoch seconds and a zone: `seconds` = 20 gives "1700000020 +0000".
    std::string date = std::to_string(1'700'000'000 + seconds) + " +0000";
    ::setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
    ::setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
    // The two variables apply to the whole process, so they are unset right after this commit;
    // left set, later commits would take the same date.
    repo.commit_all(message);
    ::unsetenv("GIT_AUTHOR_DATE");
    ::unsetenv("GIT_COMMITTER_DATE");
}

TEST(BranchSelectItems, SearchIsATrimmedCaseBlindSubstringOfTheLabel)
{
    BranchSelectItem main("main", { "main", false }, true);
    BranchSelectItem remote("origin/Feature-Main", { "origin/Feature-Main", true }, false);
    // The label differs from the branch name here, so the "head" query below shows which text the
    // search uses.
    BranchSelectItem detached("HEAD (v1.0)", { std::string(kDetachedHeadBranch), false }, true);
    struct Case {
        std::string query;
        bool main, remote, detached;
    };
    // "  MAIN " is trimmed and lowercased to "main", which is found in "main" and
    // "origin/Feature-Main" but not in "HEAD (v1.0)". A blank query matches everything.
    for (const Case& c : std::vector<Case> {
             { "", true, true, true }, { "   ", true, true, true }, { "  MAIN ", true, true, false },
             { "head", false, false, true }, { "feature-m", false, true, false },
             { "m*n", false, false, false }, // plain text, no patterns
             { "mian", false, false, false }, // no fuzzy matching
         }) {
        EXPECT_EQ(main.matches(c.query), c.main) << c.query;
        EXPECT_EQ(remote.matches(c.query), c.remote) << c.query;
        EXPECT_EQ(detached.matches(c.query), c.detached) << c.query;
    }
}

TEST(BranchSelectItems, OnlyTheLocalBranchOfHeadIsSelectedAndADetachedHeadGoesFirst)
{
    std::vector<BranchRef> listed { { "main", false }, { "feature", false }, { "origin/main", true } };
    EXPECT_EQ(labels(branch_select_items(listed, BranchRef { "main", false }, std::nullopt)),
        (std::vector<std::string> { "main *", "feature", "origin/main" }));
    // Without a HEAD branch nothing is selected and no extra row is added.
    EXPECT_EQ(labels(branch_select_items(listed, std::nullopt, std::nullopt)),
        (std::vector<std::string> { "main", "feature", "origin/main" }));
    BranchRef detached { std::string(kDetachedHeadBranch), false };
    // A detached HEAD is not among the listed branches, so it gets a row of its own, labelled with
    // the given name or "detached" without one.
    EXPECT_EQ(labels(branch_select_items(listed, detached, "v2")),
        (std::vector<std::string> { "HEAD (v2) *", "main", "feature", "origin/main" }));
    EXPECT_EQ(labels(branch_select_items(listed, detached, std::nullopt)).front(), "HEAD (detached) *");
}

class BranchDropdownTest : public GitPageTest {
protected:
    // main (current, newest) and feature, both pushed to origin.
    void make_two_branches()
    {
        repo.add_bare_remote();
        repo.write("shared.txt", "base\n");
        commit_at(repo, "base", 0);
        // `feature` forks here, before the second commit on main, so the two branches hold
        // different contents of shared.txt. The refused switch depends on that difference.
        repo.git({ "branch", "feature" });
        repo.git({ "checkout", "-q", "feature" });
        repo.write("shared.txt", "feature\n");
        commit_at(repo, "feature work", 10);
        repo.git({ "checkout", "-q", "main" });
        repo.write("main.txt", "main\n");
        // 20 is later than feature's 10, which puts main ahead of feature in the newest-first
        // listing.
        commit_at(repo, "main work", 20);
        // The push also creates origin/main and origin/feature in this repository, the remote
        // entries the tests expect.
        repo.git({ "push", "-q", "origin", "main", "feature" });
    }

    std::vector<std::string> shown_entries() { return labels(state().branch_items()); }

    // Opens the dropdown, types `query` and picks the row showing `label`.
    void choose(std::string_view label, std::string_view query = "")
    {
        window->simulate_click("git-header-branch-select");
        settle();
        if (!query.empty()) {
            window->simulate_text(query);
            settle();
        }
        // Rows are numbered from 0 without gaps, so the first missing id ends the search. The
        // label must match in full: "main" does not pick "origin/main".
        for (int i = 0; auto row = window->find("dropdown-select-item-" + std::to_string(i)); ++i)
            if (row->text == label) {
                window->simulate_click("dropdown-select-item-" + std::to_string(i));
                settle();
                return;
            }
        std::string rows;
        // Lists the rows that were on offer for the message. The failure is not fatal, so the
        // calling test goes on.
        for (int i = 0; auto row = window->find("dropdown-select-item-" + std::to_string(i)); ++i)
            rows += "[" + row->text + "]";
        ADD_FAILURE() << "no entry " << label << " among " << rows;
    }

    // Git prints the branch name and a newline, or "HEAD" when detached.
    std::string head() { return repo.git({ "rev-parse", "--abbrev-ref", "HEAD" }); }

    ScratchRepo repo;
};

TEST_F(BranchDropdownTest, ListsLocalsThenRemotesNewestFirstAndFollowsADetachedHead)
{
    make_two_branches();
    open_page(&repo);
    EXPECT_FALSE(state().branches_loading());
    EXPECT_EQ(shown_entries(), (std::vector<std::string> { "main *", "feature", "origin/main", "origin/feature" }));
    EXPECT_EQ(text("git-header-branch-select"), "Branch main");

    repo.git({ "tag", "v1.0" });
    repo.git({ "checkout", "-q", "--detach" });
    // The checkout was made outside the page, so the page is told to read the repository again.
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_EQ(shown_entries(),
        (std::vector<std::string> { "HEAD (v1.0) *", "main", "feature", "origin/main", "origin/feature" }));
    EXPECT_EQ(text("git-header-branch-select"), "Branch HEAD (v1.0)");

    // Choosing the detached entry switches nothing and gives the keys back to the page.
    choose("HEAD (v1.0)");
    // handle_branch_select_confirm returns for the detached entry before it queues a switch.
    EXPECT_EQ(head(), "HEAD\n");
    EXPECT_TRUE(state().focus_handle().is_focused(window->window()));

    // Typing filters the open list; the search text is trimmed and case-blind.
    window->simulate_click("git-header-branch-select");
    settle();
    window->simulate_text(" FEAT");
    settle();
    EXPECT_EQ(text("dropdown-select-item-0"), "feature");
    EXPECT_EQ(text("dropdown-select-item-1"), "origin/feature");
    // The filtered rows are renumbered from 0, so a missing third row means that just the two
    // feature branches matched.
    EXPECT_FALSE(window->find("dropdown-select-item-2"));
}

TEST_F(BranchDropdownTest, SwitchesCleanlyRefusesToOverwriteEditsAndCreatesFromARemote)
{
    make_two_branches();
    // Leaves origin/feature as the only way to reach that branch. -D is needed because its commit
    // is not merged into main.
    repo.git({ "branch", "-D", "-q", "feature" });
    open_page(&repo);
    ASSERT_EQ(shown_entries(), (std::vector<std::string> { "main *", "origin/main", "origin/feature" }));

    // A remote-tracking entry creates the local branch at the remote's commit, with the
    // remote branch as upstream.
    choose("origin/feature");
    EXPECT_EQ(head(), "feature\n");
    EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "feature@{upstream}" }), "origin/feature\n");
    EXPECT_EQ(state().status().branch->branch, "feature");
    EXPECT_EQ(shown_entries(), (std::vector<std::string> { "main", "feature *", "origin/main", "origin/feature" }));
    EXPECT_EQ(text("git-header-branch-select"), "Branch feature");

    // An edit the checkout would overwrite: refused, nothing moves, the edit stays.
    repo.write("shared.txt", "my edit\n");
    choose("main");
    EXPECT_EQ(head(), "feature\n");
    EXPECT_EQ(repo.read("shared.txt"), "my edit\n");
    EXPECT_EQ(text("notification-title"), "Failed to switch to main");
    // What to do about it first, not libgit2's step that refused.
    EXPECT_EQ(text("notification-message"),
        "Commit, stash or discard your changes to \"shared.txt\" first: switching to \"main\" would overwrite them.");
    // Confirming a choice makes any status read in flight stale, so a failed switch must not leave
    // the page counting as refreshing.
    EXPECT_FALSE(GitPageHandle::is_refreshing(t));

    // An edit the target does not touch travels along.
    repo.git({ "checkout", "-q", "shared.txt" });
    repo.write("notes.txt", "untracked\n");
    choose("main");
    EXPECT_EQ(head(), "main\n");
    EXPECT_TRUE(repo.exists("notes.txt"));
    EXPECT_EQ(state().status().branch->branch, "main");
    EXPECT_EQ(shown_entries().front(), "main *");
}

TEST_F(BranchDropdownTest, OnlyTheLatestRefreshOfTheSelectedRepositoryApplies)
{
    make_two_branches();
    ScratchRepo other;
    other.write("o.txt", "o\n");
    commit_at(other, "other", 0);
    other.git({ "branch", "topic" });
    open_page(&repo);

    // A refresh still in flight when another repository is selected never shows.
    on_page([&](GitPage& p, auto& cx) {
        // Both calls run in one update, so the first refresh is still pending when the selection
        // changes. Its repository and generation no longer match, and its result is dropped.
        p.refresh_branches(cx);
        p.set_selected_repo(other.path(), cx);
        EXPECT_TRUE(p.branches_loading());
    });
    EXPECT_TRUE(GitPageHandle::is_refreshing(t));
    settle();
    EXPECT_FALSE(state().branches_loading());
    EXPECT_EQ(shown_entries(), (std::vector<std::string> { "main *", "topic" }));

    // A repository whose branches cannot be read keeps nothing of the last one.
    std::filesystem::rename(other.file_path(".git"), other.file_path("moved-git"));
    GitPageHandle::refresh_page(t);
    settle();
    // A failed listing by itself keeps the old entries in apply_branch_refresh, so this checks
    // that a full page refresh leaves none behind.
    EXPECT_TRUE(shown_entries().empty());
    EXPECT_FALSE(GitPageHandle::is_refreshing(t));

    // Readable again: the next refresh lists it.
    std::filesystem::rename(other.file_path("moved-git"), other.file_path(".git"));
    on_page([&](GitPage& p, auto& cx) {
        p.refresh_branches(cx);
        // The flag is set as soon as the refresh is requested, before the background read has
        // delivered anything.
        EXPECT_TRUE(p.branches_loading());
    });
    settle();
    EXPECT_EQ(shown_entries(), (std::vector<std::string> { "main *", "topic" }));
}

} // namespace
} // namespace workspace::git_page
