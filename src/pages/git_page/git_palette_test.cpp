/*
 * Checks the Git page's palette at two levels. The table test feeds hand-made facts to
 * `git_palette_commands` and compares the joined titles, with no repository involved. The fixture
 * tests build a real scratch repository with git, open the page on it, run actions through the
 * page, and then compare git's own output with page state, dialogs and notifications. A refused
 * action comes back as an error text, whereas an action that starts and then fails in git still
 * counts as run and leaves a notification. Where a test changes the repository behind the page's
 * back, it calls `reload()` before relying on what the page knows.
 */
#include "pages/git_page/git_palette.h"

#include "git/stash.h"
#include "pages/git_page/git_page_harness.h"
#include "workspace/palette/page_palettes.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

using git::status::ChangeKind;
using git::status::RepoStatusEntry;
using git::status::StagingState;
using git_test::ScratchRepo;
using Action = CommandPaletteAction;

// Puts the text on the error side of the result, so a test can compare the whole return value of
// `run` with one `EXPECT_EQ` and check both the refusal and its wording.
CommandPaletteResult refuse_text(std::string text)
{
    return std::unexpected(std::move(text));
}

RepoStatusEntry entry(std::string path, ChangeKind kind, StagingState staging = StagingState::Unstaged)
{
    return { std::move(path), std::nullopt, staging, kind };
}

// Joins the titles in list order, so one string comparison checks presence, absence and order
// together. The separator goes in only once something has been written: "Pull" and "Fetch" give
// "Pull, Fetch", and an empty list gives an empty string.
std::string titles(const std::vector<CommandPaletteCommand>& commands)
{
    std::string out;
    for (const auto& c : commands)
        out += (out.empty() ? "" : ", ") + c.title;
    return out;
}

// A repository on a branch with an upstream, a commit with a parent, branches listed.
PaletteFacts on_branch()
{
    PaletteFacts f;
    f.repo_selected = true;
    f.branch = git::branch::BranchStatus { "main", 0, 0, true };
    f.head_has_commit = f.head_has_parent = true;
    f.branches_listed = true;
    // One repository is not enough for "Switch repository" to be offered; the table's second case
    // raises the count to two and expects it.
    f.repository_count = 1;
    return f;
}

TEST(GitPaletteOffer, CommandsPerPageState)
{
    // Each case starts from `on_branch()` and `state` changes only what differs, so an expected
    // string has to be read together with that baseline.
    struct Case {
        std::string name;
        std::function<void(PaletteFacts&)> state;
        std::string expected;
    };
    // These three rows are expected in every case that has a repository, whatever the state of the
    // tree.
    const std::string tail = "Pull, Fetch, Cherry pick";
    const std::string branch_rows = "Switch branch, Merge branch, Rebase branch";
    const Case cases[] = {
        { "no repository", [](PaletteFacts& f) { f = {}; }, "Open repository" },
        { "no repository, two recent ones",
            [](PaletteFacts& f) {
                // Resetting the facts also drops the selected repository set by `on_branch()`,
                // which is why none of the branch, stash or commit rows are expected.
                f = {};
                f.repository_count = 2;
            },
            "Switch repository, Open repository" },
        { "clean tree", [](PaletteFacts&) {},
            "Undo last commit, Amend, Git checkout detached, " + tail + ", " + branch_rows
                + ", Rebase interactive, Open repository" },
        { "rebase stopped on conflicts",
            [](PaletteFacts& f) {
                // Push and a commit message are supplied on purpose: during a rebase neither Push
                // nor Commit may appear. The unresolved entry also keeps "Rebase continue" out,
                // leaving only skip and abort.
                f.rebase_in_progress = true;
                f.can_push = f.can_force_push = true;
                f.commit_message = "msg";
                f.entries = { entry("a", ChangeKind::Conflicted) };
            },
            "Rebase skip, Stage all, " + tail
                + ", Stash, Stash with untracked, Switch branch, Merge branch, Rebase branch, Abort rebase, Open "
                  "repository" },
        { "rebase with conflicts resolved",
            [](PaletteFacts& f) {
                // With the only entry staged and no longer conflicted, "Rebase continue" joins
                // "Rebase skip", and "Unstage all" takes the place of "Stage all".
                f.rebase_in_progress = true;
                f.entries = { entry("a", ChangeKind::Modified, StagingState::Staged) };
            },
            "Rebase continue, Rebase skip, Unstage all, " + tail
                + ", Stash, Stash with untracked, Switch branch, Merge branch, Rebase branch, Abort rebase, Open "
                  "repository" },
        { "merge resolved with a message",
            [](PaletteFacts& f) {
                // Unlike a rebase, a merge is finished by an ordinary commit, so Commit is
                // expected once there is a message and staged work. "Abort merge" sits between the
                // merge and rebase rows, so `branch_rows` can't be used here.
                f.merge_in_progress = true;
                f.commit_message = "Merge";
                f.entries = { entry("a", ChangeKind::Modified, StagingState::Staged) };
            },
            "Commit, Undo last commit, Amend, Unstage all, " + tail
                + ", Stash, Stash with untracked, Switch branch, Merge branch, Abort merge, Rebase branch, Open "
                  "repository" },
        { "blank message offers no commit",
            [](PaletteFacts& f) {
                // A message of only spaces, newlines and tabs counts as no message. Unlisted
                // branches take the switch, merge and rebase rows away.
                f.commit_message = " \n\t";
                f.entries = { entry("a", ChangeKind::Modified) };
                f.branches_listed = false;
            },
            "Undo last commit, Amend, Git checkout detached, Stage all, " + tail
                + ", Stash, Stash with untracked, Open repository" },
        { "detached head",
            [](PaletteFacts& f) {
                // The branch name "HEAD" is how the facts express a detached head. The push row
                // then keeps its plain title although there is no upstream, and "Git checkout
                // detached" is gone because the head is detached already.
                f.branch->branch = "HEAD";
                f.branch->has_upstream = false;
                f.can_push = true;
            },
            "Push, Undo last commit, Amend, " + tail + ", " + branch_rows + ", Open repository" },
        { "new branch without upstream",
            [](PaletteFacts& f) {
                // A named branch without an upstream turns the push row into "Push (Publish
                // branch)". Without a parent commit there is nothing to undo to, so "Undo last
                // commit" goes while Amend stays.
                f.branch->has_upstream = false;
                f.can_push = true;
                f.head_has_parent = false;
                f.branches_listed = false;
            },
            "Push (Publish branch), Amend, Git checkout detached, " + tail + ", Open repository" },
        { "no commit yet",
            [](PaletteFacts& f) {
                // With no commit there is nothing to undo, amend or detach at. The only change is
                // untracked, so "Stash with untracked" is offered without plain "Stash".
                f.head_has_commit = f.head_has_parent = false;
                f.entries = { entry("new", ChangeKind::Untracked) };
                f.branches_listed = false;
            },
            "Stage all, " + tail + ", Stash with untracked, Open repository" },
        { "partially staged file selected",
            [](PaletteFacts& f) {
                // A partially staged file has both staged and unstaged parts, so "Stage all" and
                // "Unstage all" both appear. For the selected file itself only "Unstage file" is
                // expected.
                f.entries = { entry("a", ChangeKind::Modified, StagingState::PartiallyStaged) };
                f.selected_entry = f.entries[0];
                f.branches_listed = false;
                f.head_has_parent = f.head_has_commit = false;
            },
            "Stage all, Unstage all, Unstage file, " + tail + ", Stash, Stash with untracked, Open repository" },
        { "conflicted file open with markers, stashes, deletable branch, pull request",
            [](PaletteFacts& f) {
                f.entries = { entry("a", ChangeKind::Conflicted) };
                f.selected_entry = f.entries[0];
                // The two accept-all rows are expected here, where the open editor still holds
                // conflict markers; the earlier rebase case has a conflicted entry but no such
                // editor, and doesn't list them.
                f.editor_has_unresolved_conflicts = true;
                f.has_stashes = f.can_delete_a_branch = f.pull_request_context = true;
                f.head_has_parent = f.head_has_commit = false;
            },
            "Stage all, Stage file, Accept all current conflicts, Accept all incoming conflicts, " + tail
                + ", Stash, Stash with untracked, Apply stash, Drop stash, Pop stash, Switch branch, Delete branch, "
                  "Merge branch, Rebase branch, Create pull request, Open repository" },
    };
    // The facts are built anew for each case, so one case's changes can't leak into the next, and
    // the case name is printed on a mismatch to tell the rows apart.
    for (const auto& c : cases) {
        PaletteFacts f = on_branch();
        c.state(f);
        EXPECT_EQ(titles(git_palette_commands(f)), c.expected) << c.name;
    }
}

class GitPaletteTest : public GitPageTest {
protected:
    // The palette as the shell builds it on the Git page, global commands included.
    CommandPaletteConfig config()
    {
        return palette::page_command_palette_config(
            ui::command_palette::CommandPalettePageKind::Git, false, window->window(), t);
    }
    // Returns git's raw output, trailing newline included: "topic\n" on a branch, and an empty
    // string on a detached head. Callers that need the bare name must cut off the last character,
    // and may do so only while on a branch.
    std::string current_branch(const ScratchRepo& repo) { return repo.git({ "branch", "--show-current" }); }

    // Googletest builds a new fixture object for each test, so each starts with its own repository
    // and no state carries over.
    ScratchRepo repo;
};

TEST_F(GitPaletteTest, ListsWhatTheRepositoryHolds)
{
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "branch", "feature" });
    // Stashing puts the tracked file back to its committed text. The new file written afterwards
    // is then the only change in the tree, which the checks on the stash rows depend on.
    repo.write("a.txt", "stashed\n");
    repo.git({ "stash", "push", "-m", "saved" });
    repo.write("b.txt", "new\n");
    open_page_on(repo);

    auto c = config();
    // Both branches can be listed, but only "feature" can be deleted, since the other one is
    // checked out.
    ASSERT_EQ(c.branches.size(), 2u);
    ASSERT_EQ(c.delete_branches.size(), 1u);
    EXPECT_EQ(c.delete_branches[0].name, "feature");
    ASSERT_EQ(c.stashes.size(), 1u);
    EXPECT_NE(c.stashes[0].message.find("saved"), std::string::npos);
    ASSERT_TRUE(c.default_stash_message);
    EXPECT_TRUE(c.default_stash_message->starts_with("WIP on "));
    ASSERT_EQ(c.repositories.size(), 1u);
    EXPECT_EQ(c.repositories[0].path, repo.path());
    // Only an untracked file changed: stash with untracked but not plain stash; the global
    // commands follow the page's own.
    const std::string shown = titles(c.commands);
    EXPECT_NE(shown.find("Stash with untracked, Apply stash, Drop stash, Pop stash, Switch branch, Delete branch"),
        std::string::npos)
        << shown;
    // The comma matters: "Stash with untracked," doesn't contain "Stash,", so the search finds
    // only the plain row.
    EXPECT_EQ(shown.find("Stash,"), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("Open repository, Go to Git Config, Go to Settings, Go to About, Open History in "
                                "sidebar, Open Changes in sidebar, Send Feedback"))
        << shown;
}

TEST_F(GitPaletteTest, BranchActionsRunAndFailuresBecomeNotifications)
{
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    // The first branch's name depends on git's configuration, so it is read back instead of being
    // written out. It keeps its newline, hence the `substr` before it is used as a branch name.
    const std::string main = current_branch(repo);
    open_page_on(repo);

    EXPECT_TRUE(run(Action::CreateBranch { "topic" }));
    EXPECT_EQ(current_branch(repo), "topic\n");
    repo.write("a.txt", "topic\n");
    repo.commit_all("on topic");
    EXPECT_TRUE(run(Action::CreateBranchFrom { { "topic", false }, "second" }));
    EXPECT_EQ(current_branch(repo), "second\n");
    EXPECT_TRUE(run(Action::SwitchBranch { { main.substr(0, main.size() - 1), false } }));
    EXPECT_EQ(current_branch(repo), main);

    // A branch that doesn't exist is still accepted by `run`; the failure comes from git
    // afterwards and shows up as a notification, not as an error text.
    EXPECT_TRUE(run(Action::SwitchBranch { { "no-such-branch", false } }));
    EXPECT_TRUE(last_notification().starts_with("Switch branch failed: ")) << last_notification();
    EXPECT_TRUE(run(Action::CherryPick { { "0000000" } }));
    EXPECT_TRUE(last_notification().starts_with("Cherry-pick failed: ")) << last_notification();
    // Two actions have failed by now but one notification is left, so the later failure replaces
    // the earlier one instead of piling up.
    EXPECT_EQ(notifications().size(), 1u);

    reload();
    // "HEAD~0" is the current commit itself, so the head is detached without moving to other
    // content. The empty branch name on the next line is the sign of it.
    EXPECT_TRUE(run(Action::CheckoutDetached { "HEAD~0" }));
    EXPECT_EQ(current_branch(repo), "");
    reload();
    // After the reload the page knows the head is detached, so the action is now refused up front,
    // in line with the "detached head" case in the table.
    EXPECT_EQ(run(Action::CheckoutDetached { "HEAD" }), refuse_text("Checkout detached is currently disabled."));
}

TEST_F(GitPaletteTest, RebaseStoppingOnConflictsOpensTheFileAndKeepsThePaletteQuiet)
{
    // Both branches change the same line of the same file after a common base, which guarantees a
    // conflict. The setup ends on `topic` because a rebase moves the checked-out branch.
    repo.write("a.txt", "base\n");
    repo.commit_all("base");
    const std::string main = repo.git({ "branch", "--show-current" });
    repo.git({ "checkout", "-b", "topic" });
    repo.write("a.txt", "topic\n");
    repo.commit_all("topic change");
    repo.git({ "checkout", main.substr(0, main.size() - 1) });
    repo.write("a.txt", "main\n");
    repo.commit_all("main change");
    repo.git({ "checkout", "topic" });
    open_page_on(repo);

    EXPECT_EQ(run(Action::SkipRebase {}), refuse_text("No rebase in progress."));
    EXPECT_TRUE(run(Action::RebaseBranch { { main.substr(0, main.size() - 1), false } }));
    // Stopping on a conflict is not treated as a failure, so no notification may appear. Instead
    // the stopped commit's message is put in the composer and the conflicted file is selected.
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(commit_message(), "topic change");
    EXPECT_EQ(state().selected_file(), "a.txt");
    EXPECT_TRUE(state().status().rebase_in_progress);

    // Aborting must undo all of it: the message the rebase put in the composer, the in-progress
    // flag and the file's content on `topic`.
    EXPECT_TRUE(run(Action::AbortRebase {}));
    EXPECT_EQ(commit_message(), "");
    EXPECT_FALSE(state().status().rebase_in_progress);
    EXPECT_EQ(repo.read("a.txt"), "topic\n");
}

TEST_F(GitPaletteTest, ContinuingARebaseWaitsForResolvedConflicts)
{
    repo.write("a.txt", "base\n");
    repo.commit_all("base");
    const std::string main = repo.git({ "branch", "--show-current" });
    repo.git({ "checkout", "-b", "topic" });
    repo.write("a.txt", "topic\n");
    repo.commit_all("topic change");
    repo.git({ "checkout", main.substr(0, main.size() - 1) });
    repo.write("a.txt", "main\n");
    repo.commit_all("main change");
    repo.git({ "checkout", "topic" });
    open_page_on(repo);
    EXPECT_TRUE(run(Action::RebaseBranch { { main.substr(0, main.size() - 1), false } }));
    ASSERT_TRUE(state().status().rebase_in_progress);

    // With the conflict still there the composer says so and nothing runs.
    EXPECT_EQ(run(Action::ContinueRebase {}), refuse_text("Rebase continue is currently disabled."));
    // Calls the composer directly, since the palette's refusal just above means the action never
    // reaches it. This shows the composer has its own guard with its own text.
    on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.composer().continue_rebase(p, cx); });
    EXPECT_EQ(state().composer().error(), "Resolve all conflicts before continuing the rebase.");

    // The conflict is resolved with git outside the page, so without the reload the page would
    // still hold the conflicted entry and refuse to continue.
    repo.write("a.txt", "both\n");
    repo.git({ "add", "a.txt" });
    reload();
    EXPECT_TRUE(run(Action::ContinueRebase {}));
    EXPECT_FALSE(state().status().rebase_in_progress);
    EXPECT_FALSE(state().composer().error());
    EXPECT_EQ(commit_message(), "");
    // Newest first, the log shows the topic commit replayed on top of main's, which proves the
    // rebase ran to its end and kept the message.
    EXPECT_EQ(repo.git({ "log", "--format=%s", "-2" }), "topic change\nmain change\n");
    EXPECT_TRUE(notifications().empty()) << last_notification();
}

TEST_F(GitPaletteTest, MergeWithConflictsThenAbortAfterAsking)
{
    repo.write("a.txt", "base\n");
    repo.commit_all("base");
    repo.git({ "checkout", "-b", "other" });
    repo.write("a.txt", "other\n");
    repo.commit_all("other change");
    // "-" returns to the branch checked out before, so the test doesn't need to know the default
    // branch name.
    repo.git({ "checkout", "-" });
    repo.write("a.txt", "mine\n");
    repo.commit_all("my change");
    open_page_on(repo);

    EXPECT_TRUE(run(Action::MergeBranch { { "other", false } }));
    EXPECT_TRUE(notifications().empty()) << last_notification();
    EXPECT_TRUE(state().status().merge_in_progress);
    EXPECT_EQ(state().selected_file(), "a.txt");

    // The action only opens the question; the merge is aborted by the click on the dialog's OK
    // button, and the reload then picks up the new state.
    EXPECT_TRUE(run(Action::AbortMerge {}));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Abort merge?");
    click("alert-dialog-ok");
    reload();
    EXPECT_FALSE(state().status().merge_in_progress);
    EXPECT_EQ(repo.read("a.txt"), "mine\n");

    EXPECT_TRUE(run(Action::MergeBranch { { "no-such-branch", false } }));
    EXPECT_TRUE(last_notification().starts_with("Merge failed: ")) << last_notification();
}

TEST_F(GitPaletteTest, StashesAndTextsOfRefusals)
{
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    open_page_on(repo);

    repo.write("a.txt", "one\n");
    EXPECT_TRUE(run(Action::Stash { "first", false }));
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    // Applying keeps the stash in the list, so the same index 0 can be popped further down. The
    // stash is addressed by its position.
    EXPECT_TRUE(run(Action::ApplyStash { { "first", "", 0 } }));
    EXPECT_EQ(repo.read("a.txt"), "one\n");
    // Puts the file back to "a\n" first. With the applied text still in place, git would refuse to
    // pop over the local change, and the check after it couldn't tell pop from apply.
    repo.git({ "checkout", "--", "a.txt" });
    EXPECT_TRUE(run(Action::PopStash { { "first", "", 0 } }));
    EXPECT_EQ(repo.read("a.txt"), "one\n");
    EXPECT_EQ(repo.git({ "stash", "list" }), "");
    // The list is empty by now, so index 3 names no stash. As with other git failures, the action
    // counts as run and leaves a notification.
    EXPECT_TRUE(run(Action::PopStash { { "gone", "", 3 } }));
    EXPECT_TRUE(last_notification().starts_with("Pop stash failed: ")) << last_notification();

    // A missing path is caught before any switch and comes back as an error text, not as a
    // notification.
    EXPECT_EQ(run(Action::SwitchRepository { { scratch.path().string() + "/missing" } }),
        refuse_text("Repository not found: " + scratch.path().string() + "/missing"));
    set_commit_message("   ");
    EXPECT_EQ(run(Action::Commit {}), refuse_text("Commit command is currently disabled."));
    EXPECT_EQ(
        run(Action::AcceptAllCurrentConflicts {}), refuse_text("Accept all current conflicts is currently disabled."));
    EXPECT_EQ(
        run(Action::InteractiveRebaseLastCommits { 2 }), refuse_text("Interactive rebase is currently disabled."));
    EXPECT_TRUE(run(Action::OpenHistoryInSidebar {}));
    EXPECT_EQ(state().sidebar_mode(), GitSidebarMode::History);
}

TEST_F(GitPaletteTest, DeletionsAndConflictStagingAskFirst)
{
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "branch", "doomed" });
    repo.write("a.txt", "stashed\n");
    repo.git({ "stash" });
    open_page_on(repo);

    EXPECT_TRUE(run(Action::DeleteBranch { { "doomed", false } }));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Delete branch?");
    // The branch must still be there while the question is open; it goes only after the click on
    // OK.
    EXPECT_NE(repo.git({ "branch", "--list", "doomed" }), "");
    click("alert-dialog-ok");
    EXPECT_EQ(repo.git({ "branch", "--list", "doomed" }), "");

    EXPECT_TRUE(run(Action::DropStash { { "WIP", "", 0 } }));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Drop stash?");
    // Cancelling must leave the stash in place, so the action has to be run a second time to see
    // it dropped.
    click("alert-dialog-cancel");
    EXPECT_NE(repo.git({ "stash", "list" }), "");
    EXPECT_TRUE(run(Action::DropStash { { "WIP", "", 0 } }));
    click("alert-dialog-ok");
    EXPECT_EQ(repo.git({ "stash", "list" }), "");

    // Deleting the checked-out branch is refused by git and shown as a notification.
    const std::string current = current_branch(repo);
    EXPECT_TRUE(run(Action::DeleteBranch { { current.substr(0, current.size() - 1), false } }));
    click("alert-dialog-ok");
    EXPECT_TRUE(last_notification().starts_with("Delete branch failed: ")) << last_notification();

    // A conflicted file is staged only after the user confirms its conflicts are resolved.
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n", "other");
    reload();
    on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.open_file("c.txt", RevealConflict::No, cx); });
    settle();
    // Stage all and staging the selected file must both ask while a conflict is left. The first is
    // cancelled, so the entry is still conflicted when the second is tried.
    EXPECT_TRUE(run(Action::StageAll {}));
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("alert-dialog-title"), "Mark conflicts as resolved?");
    click("alert-dialog-cancel");
    EXPECT_TRUE(run(Action::StageSelectedFile {}));
    ASSERT_TRUE(dialog_open());
    click("alert-dialog-ok");
    reload();
    // The list must have entries, or the loop below would pass without checking one. A confirmed
    // file stays listed but is no longer conflicted.
    EXPECT_FALSE(state().status().entries.empty());
    for (const auto& e : state().status().entries)
        EXPECT_NE(e.kind, ChangeKind::Conflicted) << e.path;
}

TEST_F(GitPaletteTest, PageOperationsStartFromThePalette)
{
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    repo.write("b.txt", "changed\n");
    open_page_on(repo);
    on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.open_file("a.txt", RevealConflict::No, cx); });
    settle();
    // Asks git for the names in the index, so the checks don't depend on what the page believes is
    // staged.
    auto staged = [&] { return repo.git({ "diff", "--cached", "--name-only" }); };

    EXPECT_TRUE(run(Action::StageSelectedFile {}));
    EXPECT_EQ(staged(), "a.txt\n");
    // The refusal rests on the page's own status, which must first learn that a.txt is fully
    // staged.
    reload();
    EXPECT_EQ(run(Action::StageSelectedFile {}), refuse_text("Stage file command is currently disabled."));
    EXPECT_TRUE(run(Action::UnstageSelectedFile {}));
    EXPECT_EQ(staged(), "");
    EXPECT_TRUE(run(Action::StageAll {}));
    EXPECT_EQ(staged(), "a.txt\nb.txt\n");
    EXPECT_TRUE(run(Action::UnstageAll {}));
    EXPECT_EQ(staged(), "");

    reload();
    set_commit_message("second");
    EXPECT_TRUE(run(Action::Commit {}));
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s" }), "second\n");
    EXPECT_EQ(commit_message(), "");
    reload();
    // Undoing moves the branch back to the parent, so "base" is the latest commit again. It needs
    // the reload after the commit so that the page knows about the new head.
    EXPECT_TRUE(run(Action::UndoLastCommit {}));
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s" }), "base\n");
    EXPECT_TRUE(notifications().empty()) << last_notification();
}

TEST_F(GitPaletteTest, WithoutARepositoryActionsRefuse)
{
    open_page(nullptr);
    // Each element is wrapped in `Action` because a braced list in a range-for needs a single
    // element type. The missing repository is reported before the arguments matter: even a
    // `DeleteBranch` without a branch gets the same text.
    for (Action action : { Action(Action::SwitchBranch { { "x", false } }), Action(Action::AbortRebase {}),
             Action(Action::Stash { std::nullopt, true }), Action(Action::Push {}), Action(Action::DeleteBranch {}) })
        EXPECT_EQ(run(action), refuse_text("No repository selected."));
    // "Open repository" is 15 characters long, so this checks that it comes first and ignores the
    // global commands behind it.
    EXPECT_EQ(titles(config().commands).substr(0, 15), "Open repository");
}

} // namespace
} // namespace workspace::git_page
