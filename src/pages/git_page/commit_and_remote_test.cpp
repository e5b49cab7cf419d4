/*
 * Drives the Git page against real scratch repositories and checks both sides afterwards: what git
 * reports through `log`, `status` and `rev-parse`, and what the page shows through its state,
 * buttons, notification and breadcrumbs. Operations are queued, not finished on the spot, so a
 * test starts one by click, key or direct call and looks at the result after settle(). Changes
 * made in the repository behind the open page are brought into its snapshot with
 * GitPageHandle::refresh_page and another settle().
 */
#include "pages/git_page/git_page_harness.h"

#include "kit/dropdown_menu.h"
#include "workspace/navigation/page_handles.h"

namespace workspace::git_page {
namespace {

using git_test::ScratchRepo;

class OperationsTest : public GitPageTest {
protected:
    // Runs `f` inside an update of the page. It returns once the operation is queued, so a caller
    // can still act before settle() to test what happens while it runs.
    template<typename F> void on_page(F f)
    {
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) { f(p, cx); });
    }
    void set_message(std::string text)
    {
        // Written straight to the input entity, without focus or key events. The text is replaced
        // before settle() runs, so with a commit queued it is already there when that commit's
        // callback compares the message.
        state().composer().input().update(t, [&](kit::InputState& input, auto& cx) { input.set_value(text, cx); });
        settle();
    }
    std::string message() { return state().composer().input().read(t).value(); }
    std::string log(const ScratchRepo& repo, std::string_view range = "HEAD")
    {
        return git_test::trim(repo.git({ "log", "--format=%s", std::string(range) }));
    }
    // The commit menu's items as "label" or "label (disabled)".
    std::vector<std::string> menu_items()
    {
        window->simulate_click("commit-button-menu");
        settle();
        std::vector<std::string> items;
        // Items are numbered from 0 without gaps and the first id not found ends the loop. The
        // separator has no number: "Force push" comes after it and is still item 3.
        for (int i = 0; auto found = window->find("menu-item-" + std::to_string(i)); ++i)
            items.push_back(found->text + (found->enabled ? "" : " (disabled)"));
        window->simulate_keystrokes("escape");
        settle();
        return items;
    }
    // A clone of `repo`'s remote that pushes one commit there, as someone else would.
    void push_from_elsewhere(const ScratchRepo& repo, std::string_view file)
    {
        ScratchRepo other;
        // Pulled first so that the new commit builds on the remote's main and the plain push below
        // is a fast-forward. `repo` must already have its bare remote.
        other.git({ "pull", "-q", repo.remote()->path(), "main" });
        other.write(file, "from elsewhere\n");
        other.commit_all("elsewhere");
        other.git({ "push", "-q", repo.remote()->path(), "main" });
    }
};

// Every way to commit follows the button's rule: with a merge stopped on conflicts and
// nothing staged, the key (or the palette) commits nothing and stages no markers.
TEST_F(OperationsTest, NoWayToCommitStagesConflictMarkers)
{
    ScratchRepo repo;
    repo.write("c.txt", "base\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n");
    // The stopped merge has made no commit yet, so an unchanged HEAD at the end proves that
    // nothing was committed.
    const std::string head = repo.git({ "rev-parse", "HEAD" });
    open_repo(repo);
    ASSERT_TRUE(state().status().merge_in_progress);
    set_message("merge");
    // Calls commit() directly, past the main button, which is disabled during conflicts. What is
    // tested is the check inside commit() itself.
    on_page([&](GitPage& p, auto& cx) { p.composer().commit(p, cx); });
    settle();
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);
    // "UU" marks a file unmerged on both sides. Staging it would have cleared that state, markers
    // or not.
    EXPECT_EQ(git_test::trim(repo.git({ "status", "--porcelain" })), "UU c.txt");
    EXPECT_TRUE(state().status().merge_in_progress);
}

TEST_F(OperationsTest, CtrlEnterStagesEverythingAndCommitsOnceEvenWhenPressedTwice)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    // A tracked change and an untracked file, neither staged, so commit() takes the path that
    // stages everything first.
    repo.write("a.txt", "a2\n");
    repo.write("b.txt", "b\n");
    open_repo(repo);
    record_breadcrumbs();

    // The shortcut's action commits only while the message input has the focus.
    state().composer().input().read(t).focus_handle().focus(window->window());
    window->simulate_text("first line");
    window->simulate_keystrokes("ctrl-enter ctrl-enter");
    settle();
    EXPECT_EQ(log(repo), "first line\nbase");
    EXPECT_EQ(git_test::trim(repo.git({ "status", "--porcelain" })), "");
    EXPECT_EQ(message(), "");
    // The start is reported before the work is queued, so a second press that got past commit()'s
    // early returns would add another "Commit started" here.
    EXPECT_EQ(git_breadcrumbs(), (std::vector<std::string> { "Commit started", "Commit succeeded" }));
    EXPECT_FALSE(state().composer().commit_in_flight());
}

TEST_F(OperationsTest, OnlyTheStagedPartIsCommittedAndTextTypedMeanwhileStays)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "a2\n");
    repo.write("b.txt", "b2\n");
    repo.git({ "add", "a.txt" });
    open_repo(repo);
    // commit() hands the text on with its padding; the log below shows the subject without it.
    set_message("\n\n  staged only  \n\n");
    on_page([&](GitPage& p, auto& cx) { p.composer().commit(p, cx); });
    // Typed after the commit started: the next message, kept when the commit lands.
    set_message("next message");
    settle();
    EXPECT_EQ(log(repo), "staged only\nbase");
    // The blank first column is the index side: b.txt is still changed in the work tree only,
    // because a.txt was already staged and commit() skipped staging the rest.
    EXPECT_EQ(git_test::trim(repo.git({ "status", "--porcelain" })), " M b.txt");
    EXPECT_EQ(message(), "next message");
}

TEST_F(OperationsTest, AmendAndUndoFromTheMenu)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("root");
    open_repo(repo);
    // The root commit can be amended but not undone.
    EXPECT_EQ(menu_items(),
        (std::vector<std::string> {
            "Amend", "Undo last commit (disabled)", "Push (Publish branch)", "Force push (with lease) (disabled)" }));

    repo.write("b.txt", "b\n");
    repo.commit_all("second");
    repo.write("c.txt", "c\n");
    repo.git({ "add", "c.txt" });
    // The second commit and the staged file were made outside the page. Until it refreshes, its
    // snapshot knows only the root commit, which has no parent to undo to.
    GitPageHandle::refresh_page(t);
    settle();
    // An empty input keeps the message; the index's tree is taken.
    window->simulate_click("commit-button-menu");
    settle();
    window->simulate_click("menu-item-0");
    settle();
    EXPECT_EQ(log(repo), "second\nroot");
    EXPECT_EQ(git_test::trim(repo.git({ "show", "--format=", "--name-only", "HEAD" })), "b.txt\nc.txt");
    // The menu's actions give the focus back to the page after they start their operation.
    EXPECT_TRUE(state().focus_handle().is_focused(window->window()));

    set_message("  reworded \n");
    window->simulate_click("commit-button-menu");
    settle();
    window->simulate_click("menu-item-0");
    settle();
    // amend() trims the typed text for git but compares the untrimmed text when it empties the
    // input.
    EXPECT_EQ(log(repo), "reworded\nroot");
    EXPECT_EQ(message(), "");

    window->simulate_click("commit-button-menu");
    settle();
    window->simulate_click("menu-item-1");
    settle();
    EXPECT_EQ(log(repo), "root");
    // Both files came in with the undone commit, so against the root they show as additions that
    // are still staged.
    EXPECT_EQ(git_test::trim(repo.git({ "status", "--porcelain" })), "A  b.txt\nA  c.txt");
}

TEST_F(OperationsTest, AFailedCommitShowsTheGitLayersMessage)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "a2\n");
    open_repo(repo);
    set_message("message");
    // Git refuses to write the index while this lock file exists, so the commit passes the page's
    // checks and fails in the queued work. The message is emptied only on success and stays for a
    // retry.
    repo.write(".git/index.lock", "");
    on_page([&](GitPage& p, auto& cx) { p.composer().commit(p, cx); });
    settle();
    auto shown = notification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Commit failed");
    EXPECT_FALSE(shown->message.empty());
    EXPECT_EQ(message(), "message");
    EXPECT_FALSE(state().composer().commit_in_flight());
}

TEST_F(OperationsTest, ANewBranchIsPublishedFromTheMainButtonThenFetchAndPullBringOthersWork)
{
    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    open_repo(repo);
    record_breadcrumbs();
    // No upstream and a clean work tree: the one case, outside a rebase, where the main button
    // publishes. The untracked b.txt below turns it back to Commit, and removing the file restores
    // publishing for the click.
    EXPECT_EQ(text("commit-button-main"), "Publish branch");
    EXPECT_EQ(menu_items()[2], "Push (Publish branch)");
    repo.write("b.txt", "b\n");
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_NE(text("commit-button-main").find("Commit"), std::string::npos);
    repo.remove("b.txt");
    GitPageHandle::refresh_page(t);
    settle();

    window->simulate_click("commit-button-main");
    settle();
    EXPECT_EQ(git_test::trim(repo.git({ "rev-parse", "--abbrev-ref", "main@{upstream}" })), "origin/main");
    EXPECT_EQ(log(*repo.remote(), "main"), "base");
    ASSERT_TRUE(state().status().branch);
    EXPECT_TRUE(state().status().branch->has_upstream);

    push_from_elsewhere(repo, "theirs.txt");
    on_page([&](GitPage& p, auto& cx) { p.remote().fetch(p, repo.path(), cx); });
    settle();
    // Fetching moves only the remote-tracking branch, so the page counts one commit behind until
    // the pull brings the file in.
    EXPECT_EQ(state().status().branch->behind, 1u);
    on_page([&](GitPage& p, auto& cx) { p.remote().pull(p, repo.path(), cx); });
    settle();
    EXPECT_EQ(state().status().branch->behind, 0u);
    EXPECT_TRUE(repo.exists("theirs.txt"));
    EXPECT_EQ(git_breadcrumbs(),
        (std::vector<std::string> {
            "Push started", "Push succeeded", "Fetch started", "Fetch succeeded", "Pull started", "Pull succeeded" }));
}

// A push's outcome is reported even when the page is refreshed while it runs.
TEST_F(OperationsTest, ARefreshWhileAPushRunsStillReportsThePush)
{
    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "push", "-q", "-u", "origin", "main" });
    repo.write("a.txt", "a2\n");
    repo.commit_all("second");
    open_repo(repo);
    record_breadcrumbs();
    ASSERT_TRUE(state().status().push.can_push);
    on_page([&](GitPage& p, auto& cx) {
        p.remote().push(p, PushKind::Push, cx);
        EXPECT_TRUE(p.remote().sync_in_flight());
    });
    // Refreshed before settle(), while the push is still in flight on the page.
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_EQ(git_breadcrumbs(), (std::vector<std::string> { "Push started", "Push succeeded" }));
    EXPECT_FALSE(state().remote().sync_in_flight());
    EXPECT_EQ(state().status().branch->ahead, 0u);
}

// Force push carries a lease: a remote branch that moved since the last fetch is not
// overwritten.
TEST_F(OperationsTest, ForcePushIsRefusedWhenTheRemoteMovedSinceTheLastFetch)
{
    ScratchRepo repo;
    repo.add_bare_remote();
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "a2\n");
    repo.commit_all("mine");
    repo.git({ "push", "-q", "-u", "origin", "main" });
    // Amending a pushed commit leaves each side with a commit the other lacks, so plain push is
    // off and force push is on.
    repo.git({ "commit", "-q", "--amend", "-m", "mine, reworded" });
    // This push goes round `repo`, whose origin/main still names the old commit. The lease
    // compares that with the real remote and refuses.
    push_from_elsewhere(repo, "theirs.txt");
    open_repo(repo);
    ASSERT_EQ(state().status().push, (PushState { false, true }));
    EXPECT_EQ(menu_items()[3], "Force push (with lease)");

    on_page([&](GitPage& p, auto& cx) { p.remote().push(p, PushKind::ForcePush, cx); });
    settle();
    auto shown = notification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Force push failed");
    EXPECT_NE(shown->message.find("changed since last fetch"), std::string::npos) << shown->message;
    // "mine" without the rewording shows that the remote kept its own history, with the other
    // commit on top.
    EXPECT_EQ(log(*repo.remote(), "main"), "elsewhere\nmine\nbase");
    EXPECT_FALSE(state().remote().sync_in_flight());
}

} // namespace
} // namespace workspace::git_page
