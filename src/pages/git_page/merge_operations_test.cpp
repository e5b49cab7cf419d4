/*
 * Runs merges through the Git page against real scratch repositories and checks both the page's
 * state and the files git leaves behind. The tests build the history with plain git commands, open
 * the page, start the action and settle before they look at anything. Between them they cover a
 * clean merge, a branch that does not exist, a merge that stops on a conflict and is then aborted,
 * and an update from a base branch, both on its own and during a merge.
 */
#include "pages/git_page/git_page_harness.h"

#include "workspace/navigation/page_handles.h"

namespace workspace::git_page {
namespace {

using git::branch::BranchRef;
using git_test::ScratchRepo;

class MergeTest : public GitPageTest {
protected:
    // main and "theirs" both change c.txt from a common base; unrelated.txt is only on main.
    void make_diverged(const ScratchRepo& repo)
    {
        repo.write("c.txt", "base\n");
        repo.write("unrelated.txt", "one\n");
        repo.commit_all("base");
        repo.commit_diverging("c.txt", "theirs\n", "ours\n");
    }
    // Runs a merge through the page and returns what its caller is told.
    std::optional<std::string> merge(BranchRef branch)
    {
        // The placeholder tells a callback that never ran from one that ran with nullopt, which is
        // how success is reported.
        std::optional<std::string> told = "<not done>";
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) {
            p.merge_branch_action(
                branch, RevealConflict::No, [&](GitPage&, std::optional<std::string> error, auto&) { told = error; },
                cx);
        });
        // The callback writes to a local by reference, so the operation has to finish before this
        // function returns.
        settle();
        return told;
    }
};

TEST_F(MergeTest, ACleanMergeSucceedsAndAMissingBranchIsTheCallersError)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "checkout", "-q", "-b", "topic" });
    repo.write("b.txt", "b\n");
    repo.commit_all("topic work");
    repo.git({ "checkout", "-q", "main" });
    open_repo(repo);
    record_breadcrumbs();

    // Only topic has b.txt, so the file appearing on main proves that the merge reached the
    // working tree.
    EXPECT_EQ(merge({ "topic", false }), std::nullopt);
    EXPECT_TRUE(repo.exists("b.txt"));
    EXPECT_FALSE(state().status().merge_in_progress);
    auto told = merge({ "nowhere", false });
    ASSERT_TRUE(told);
    EXPECT_FALSE(told->empty());
    EXPECT_EQ(git_breadcrumbs(),
        (std::vector<std::string> { "Merge started", "Merge succeeded", "Merge started", "Merge failed" }));
}

TEST_F(MergeTest, ConflictsOpenTheFileAndAbortingAsksAndKeepsAnUnrelatedEdit)
{
    ScratchRepo repo;
    make_diverged(repo);
    // The merge does not touch this file, so git starts it despite the uncommitted edit. The abort
    // must then leave the edit in place.
    repo.write("unrelated.txt", "my uncommitted edit\n");
    open_repo(repo);
    record_breadcrumbs();

    // Stopping on a conflict is not an error for the caller: it gets nullopt, and the page shows
    // the conflict by selecting the file and filling in the merge message.
    EXPECT_EQ(merge({ "theirs", false }), std::nullopt);
    EXPECT_TRUE(state().status().merge_in_progress);
    EXPECT_EQ(state().selected_file(), "c.txt");
    EXPECT_EQ(state().composer().input().read(t).value(), "Merge branch 'theirs' into main");
    EXPECT_EQ(git_breadcrumbs(),
        (std::vector<std::string> { "Merge started", "Merge has conflicts", "Opened file in git page" }));
    ASSERT_TRUE(window->find("abort-merge-button"));

    window->simulate_click("abort-merge-button");
    settle();
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Abort merge?");
    // Cancelling must change nothing, so the merge is still there for the second click to abort.
    answer("alert-dialog-cancel");
    EXPECT_TRUE(state().status().merge_in_progress);

    window->simulate_click("abort-merge-button");
    settle();
    answer("alert-dialog-ok");
    EXPECT_FALSE(state().status().merge_in_progress);
    EXPECT_EQ(repo.read("c.txt"), "ours\n");
    EXPECT_EQ(repo.read("unrelated.txt"), "my uncommitted edit\n");
    // The message the merge put in the composer goes with the merge.
    EXPECT_EQ(state().composer().input().read(t).value(), "");
    EXPECT_FALSE(window->find("abort-merge-button"));
}

TEST_F(MergeTest, UpdateFromTheBaseBranchFetchesAndMergesTheRemoteOneEvenBehindARunningFetch)
{
    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "push", "-q", "-u", "origin", "main" });
    repo.git({ "checkout", "-q", "-b", "feature" });
    repo.write("f.txt", "feature\n");
    repo.commit_all("feature work");
    {
        // Someone else moves origin/main on; the local main stays behind.
        ScratchRepo other;
        // Works in a second repository and pushes straight to the bare remote, so the first
        // repository has no record of the new commit until it fetches.
        other.git({ "pull", "-q", repo.remote()->path(), "main" });
        other.write("upstream.txt", "new on main\n");
        other.commit_all("upstream work");
        other.git({ "push", "-q", repo.remote()->path(), "main" });
    }
    open_page();
    // Starts a fetch and does not settle, so the merge request below arrives while that fetch may
    // still be running.
    page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) {
        p.set_selected_repo(repo.path(), cx);
        p.remote().fetch(p, repo.path(), cx);
    });
    GitPageHandle::show_repository_and_merge_base(t, repo.path(), "main");
    settle();
    // The local main lacks this file, so it can only come from the fetched remote branch.
    EXPECT_TRUE(repo.exists("upstream.txt"));
    EXPECT_EQ(git_test::trim(repo.git({ "rev-parse", "--abbrev-ref", "HEAD" })), "feature");
    EXPECT_FALSE(notification());
    EXPECT_EQ(text("git-diff-area").find("Opening conflict resolution..."), std::string::npos);

    // The quote in the name shows that the message escapes it: no"where is shown as no\"where.
    GitPageHandle::show_repository_and_merge_base(t, repo.path(), "no\"where");
    settle();
    auto shown = notification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Update branch failed");
    EXPECT_EQ(shown->message, "branch \"no\\\"where\" was not found locally or on any remote");
}

TEST_F(MergeTest, UpdateDuringAMergeOpensTheConflictInsteadOfMerging)
{
    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("c.txt", "base\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n");
    // HEAD is noted with the conflict already present, so an equal value at the end shows that no
    // commit was made.
    const std::string head = repo.git({ "rev-parse", "HEAD" });
    open_page();
    GitPageHandle::show_repository_and_merge_base(t, repo.path(), "main");
    settle();
    EXPECT_EQ(state().selected_file(), "c.txt");
    EXPECT_TRUE(state().status().merge_in_progress);
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);
    EXPECT_FALSE(notification());
}

} // namespace
} // namespace workspace::git_page
