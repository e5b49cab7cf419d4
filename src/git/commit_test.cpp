/*
 * Tests committing, amending, undoing and pushing on scratch repositories. The git command line
 * sets up each state, the function under test acts on it, and git is asked again for the result,
 * so the checks do not lean on the code being tested. Refusals are compared by their message, and
 * several tests also check that a refused call left the history or the remote as it was.
 */
#include "git/commit.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

using namespace git::commit;
using git_test::ScratchRepo;
using git_test::trim;

namespace {

// libgit2 takes the identity from the configuration only.
void configure_identity(const ScratchRepo& repo)
{
    // Commits made through ScratchRepo carry another author, so the name in the log tells which
    // side wrote a commit.
    repo.git({ "config", "user.name", "Config User" });
    repo.git({ "config", "user.email", "config@example.com" });
}

// Asks the bare repository itself; the local origin/ branch would only show what this clone
// believes.
std::string remote_head(const ScratchRepo& repo, const std::string& branch)
{
    return trim(git_test::run_git_checked(repo.remote()->path(), { "rev-parse", "refs/heads/" + branch }));
}

// A second clone of `repo`'s remote that pushes a new commit to `branch`.
void push_from_other_clone(const ScratchRepo& repo, const std::string& branch)
{
    // The clone pushes straight to the shared remote, so `repo` does not learn of the new commit
    // until it fetches.
    test_support::ScratchDir dir;
    std::string clone = dir.string() + "/other";
    git_test::run_git_checked(dir.string(), { "clone", "-q", "-b", branch, repo.remote()->path(), clone });
    // An empty commit is enough to move the branch tip.
    git_test::run_git_checked(clone, { "commit", "-q", "--allow-empty", "-m", "theirs" });
    git_test::run_git_checked(clone, { "push", "-q", "origin", branch });
}

} // namespace

TEST(Commit, CommitsTheIndexWithTheTrimmedMessage)
{
    ScratchRepo repo;
    configure_identity(repo);
    repo.write("a.txt", "a\n");
    repo.git({ "add", "a.txt" });
    ASSERT_TRUE(commit_changes(repo.path(), "  first\n\n"));
    // Nothing after the last bar means %P printed no parent ids.
    EXPECT_EQ(repo.git({ "log", "--format=%s|%an|%P" }), "first|Config User|\n") << "root commit has no parent";

    repo.write("a.txt", "b\n");
    repo.write("unstaged.txt", "u\n");
    repo.git({ "add", "a.txt" });
    ASSERT_TRUE(commit_changes(repo.path(), "second"));
    EXPECT_EQ(repo.git({ "show", "HEAD:a.txt" }), "b\n");
    // The untracked file must be the only thing left: a.txt went in from the index and
    // unstaged.txt was not swept along.
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "?? unstaged.txt\n");
    EXPECT_EQ(trim(repo.git({ "rev-parse", "HEAD^" })), trim(repo.git({ "rev-parse", "HEAD~1" })));
}

TEST(Commit, RefusalsAndTheirMessages)
{
    ScratchRepo repo;
    // The repository does not exist, yet the error is about the message, so the message must be
    // checked before the repository is opened.
    auto blank = commit_changes("/no/such/repo", " \n \n");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().chain().front(), "commit message is empty");

    repo.git({ "config", "--unset", "user.name" });
    repo.git({ "config", "--unset", "user.email" });
    auto no_identity = commit_changes(repo.path(), "msg");
    ASSERT_FALSE(no_identity);
    EXPECT_EQ(
        no_identity.error().chain().front(), "git user identity is not configured (set user.name and user.email)");

    // No commit exists yet, so amend and undo both stop at reading HEAD.
    for (auto result : { amend_commit(repo.path(), "x"), undo_last_commit(repo.path()) }) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().chain().front(), "read HEAD commit");
    }
    EXPECT_EQ(head_commit_status(repo.path()), (HeadCommitStatus { false, false }));

    configure_identity(repo);
    repo.commit_all("root");
    // The first field has turned true now that there is a commit.
    EXPECT_EQ(head_commit_status(repo.path()), (HeadCommitStatus { true, false }));
    // Undo moves to the parent, and a root commit has none to move to.
    auto root_undo = undo_last_commit(repo.path());
    ASSERT_FALSE(root_undo);
    EXPECT_EQ(root_undo.error().chain().front(), "HEAD has no parent");
}

TEST(Commit, MergeCommitFinishesTheMergeOrReportsConflicts)
{
    ScratchRepo repo;
    configure_identity(repo);
    repo.write("f.txt", "base\n");
    repo.commit_all("base");
    repo.git({ "checkout", "-q", "-b", "side" });
    repo.write("f.txt", "side\n");
    repo.commit_all("side");
    repo.git({ "checkout", "-q", "main" });
    repo.write("f.txt", "main\n");
    repo.commit_all("main");
    // Both branches changed the same line, so this merge stops with a conflict and a failing exit
    // code; git_result lets the test go on.
    repo.git_result({ "merge", "side" });

    auto conflicted = commit_changes(repo.path(), "merge");
    ASSERT_FALSE(conflicted);
    EXPECT_EQ(conflicted.error().to_string(), "merge has conflicts");

    repo.write("f.txt", "resolved\n");
    // Adding the file replaces its conflict entries in the index, which is what lets the next
    // commit through.
    repo.git({ "add", "f.txt" });
    ASSERT_TRUE(commit_changes(repo.path(), " merged "));
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s %P" }).substr(0, 7), "merged ");
    // One line with the commit and its two parents, each 40 digits and a separator: 3 * 41 = 123
    // characters.
    EXPECT_EQ(repo.git({ "rev-list", "--parents", "-1", "HEAD" }).size(), 3 * 41u);
    // While this file remains, git takes the merge to be still in progress.
    EXPECT_FALSE(repo.exists(".git/MERGE_HEAD"));
}

TEST(Commit, AmendAndUndo)
{
    ScratchRepo repo;
    configure_identity(repo);
    repo.write("a.txt", "1\n");
    repo.commit_all("one");
    repo.write("a.txt", "2\n");
    repo.commit_all("two");
    // Fixes the author before the amend, so that the change of name below can be put down to
    // amend_commit.
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%an" }), std::string(git_test::kAuthorName) + "\n");

    repo.write("b.txt", "b\n");
    repo.git({ "add", "b.txt" });
    ASSERT_TRUE(amend_commit(repo.path(), "  \n"));
    EXPECT_EQ(repo.git({ "log", "--format=%s|%an|%cn" }), "two|Config User|Config User\none|Test Author|Test Author\n")
        << "a blank message keeps the old one; identity is replaced";
    // The staged b.txt has become part of the amended commit.
    EXPECT_EQ(repo.git({ "ls-tree", "--name-only", "HEAD" }), "a.txt\nb.txt\n");
    ASSERT_TRUE(amend_commit(repo.path(), "renamed"));
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s" }), "renamed\n");

    ASSERT_TRUE(undo_last_commit(repo.path()));
    EXPECT_EQ(repo.git({ "log", "--format=%s" }), "one\n");
    // The first column compares the index with HEAD. HEAD is back at "one", where a.txt holds 1
    // and b.txt is absent, so the first shows as modified and the second as added.
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "M  a.txt\nA  b.txt\n") << "undone changes stay staged";
    EXPECT_EQ(head_commit_status(repo.path()), (HeadCommitStatus { true, false }));
}

TEST(Push, PublishesANewBranchAndSetsItsUpstream)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    std::string tip = trim(repo.commit_all("one"));
    repo.add_bare_remote("origin");
    // A second remote whose path has no repository: the push succeeds only if origin is picked
    // over it.
    repo.git({ "remote", "add", "backup", repo.remote()->path() + "-missing" });
    ASSERT_TRUE(push(repo.path(), false)) << push(repo.path(), false).error().to_string();
    EXPECT_EQ(remote_head(repo, "main"), tip);
    EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "main@{upstream}" }), "origin/main\n");
}

TEST(Push, GoesToThePushUrlWhereItDiffersFromTheFetchUrl)
{
    // The fetch URL names an address never contacted; pushes go to the local bare repository.
    for (const std::string setting : { "pushurl", "pushInsteadOf" }) {
        // Names the setting in a failure message, as both rounds run the same checks.
        SCOPED_TRACE(setting);
        ScratchRepo repo;
        std::string tip = trim(repo.commit_all("one"));
        repo.add_bare_remote("origin");
        const std::string fetch_url = "https://127.0.0.1:9/acme/widgets.git";
        // Replaces the URL after the bare repository was added, so a push that used the fetch URL
        // would fail.
        repo.git({ "remote", "set-url", "origin", fetch_url });
        // pushurl belongs to one remote, while pushInsteadOf rewrites matching URLs for pushes
        // only; its key holds the replacement and its value the prefix to replace.
        if (setting == "pushurl")
            repo.git({ "config", "remote.origin.pushurl", repo.remote()->path() });
        else
            repo.git({ "config", "url." + repo.remote()->path() + ".pushInsteadOf", fetch_url });
        auto pushed = push(repo.path(), false);
        ASSERT_TRUE(pushed) << pushed.error().to_string();
        EXPECT_EQ(remote_head(repo, "main"), tip);
        EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "main@{upstream}" }), "origin/main\n");
        // The push must not have rewritten the fetch URL.
        EXPECT_EQ(repo.git({ "config", "remote.origin.url" }), fetch_url + "\n");
    }
}

TEST(Push, PublishTargetNeedsOriginOrASingleRemote)
{
    ScratchRepo repo;
    repo.commit_all("one");
    repo.add_bare_remote("backup");
    // Both remotes lead to the same working repository, so the refusal comes from the choice being
    // ambiguous and not from a failed connection.
    repo.git({ "remote", "add", "mirror", repo.remote()->path() });
    auto two = push(repo.path(), false);
    ASSERT_FALSE(two);
    EXPECT_EQ(two.error().to_string(), "no upstream configured and no publish remote available");

    repo.git({ "remote", "remove", "mirror" });
    // With one remote left its name no longer matters.
    ASSERT_TRUE(push(repo.path(), false));
    EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "main@{upstream}" }), "backup/main\n");

    // main has an upstream by now, but a detached HEAD is on no branch and cannot use it.
    repo.git({ "checkout", "-q", "--detach" });
    auto detached = push(repo.path(), false);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().to_string(), "no upstream configured and no publish remote available");
}

TEST(Push, UsesTheUpstreamBranchNameWithoutTouchingTheSetting)
{
    ScratchRepo repo;
    repo.commit_all("one");
    repo.add_bare_remote("origin");
    // The remote branch is named differently from the local one, so a push by local name would
    // show up as a new main.
    repo.git({ "push", "-q", "origin", "main:feature/x" });
    repo.git({ "fetch", "-q", "origin" });
    // Setting an upstream this way needs origin/feature/x to exist locally, hence the fetch before
    // it.
    repo.git({ "branch", "-q", "--set-upstream-to=origin/feature/x", "main" });
    std::string tip = trim(repo.commit_all("two"));
    ASSERT_TRUE(push(repo.path(), false));
    EXPECT_EQ(remote_head(repo, "feature/x"), tip);
    // A failing exit code here means the remote has no main.
    EXPECT_NE(repo.remote()->git_result({ "rev-parse", "--verify", "refs/heads/main" }).exit_code, 0);
    EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "main@{upstream}" }), "origin/feature/x\n");
}

TEST(Push, NonFastForwardIsRefusedAndForceHonoursTheLease)
{
    ScratchRepo repo;
    repo.commit_all("one");
    repo.add_bare_remote("origin");
    ASSERT_TRUE(push(repo.path(), false));
    push_from_other_clone(repo, "main");
    std::string theirs = remote_head(repo, "main");
    // Made on top of "one" like the other clone's commit, so the two histories have parted.
    repo.git({ "commit", "-q", "--allow-empty", "-m", "mine" });
    std::string mine = trim(repo.git({ "rev-parse", "HEAD" }));

    EXPECT_FALSE(push(repo.path(), false)) << "not a fast-forward";
    auto stale = push(repo.path(), true);
    ASSERT_FALSE(stale) << "their commit is not in our remote-tracking branch yet";
    EXPECT_NE(stale.error().to_string().find("changed since last fetch"), std::string::npos)
        << stale.error().to_string();
    // Neither the plain push nor the forced one may have moved the remote.
    EXPECT_EQ(remote_head(repo, "main"), theirs);

    // The fetch brings origin/main up to their commit. The lease now matches the remote, and force
    // may replace it.
    repo.git({ "fetch", "-q", "origin" });
    ASSERT_TRUE(push(repo.path(), true));
    EXPECT_EQ(remote_head(repo, "main"), mine);
    EXPECT_EQ(trim(repo.git({ "rev-parse", "origin/main" })), mine);
}

TEST(Commit, UndoMovesHeadOnlyWhileItIsWhereItWasRead)
{
    ScratchRepo repo;
    configure_identity(repo);
    repo.write("a.txt", "1\n");
    repo.commit_all("one");
    repo.write("a.txt", "2\n");
    std::string read = repo.commit_all("two");
    // Another process commits after HEAD was read.
    repo.write("a.txt", "3\n");
    repo.commit_all("three");

    // `read` names "two" while HEAD is at "three", so undoing would drop a commit the caller has
    // not seen.
    auto result = undo_commit(repo.path(), read);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "HEAD moved since the commit was read; nothing was undone");
    EXPECT_EQ(repo.git({ "log", "--format=%s" }), "three\ntwo\none\n");

    // Without an expected id the undo takes HEAD as it is now, and "three" goes.
    ASSERT_TRUE(undo_last_commit(repo.path()));
    EXPECT_EQ(repo.git({ "log", "--format=%s" }), "two\none\n");
    // The reflog entry reads like the one git reset writes.
    EXPECT_EQ(repo.git({ "reflog", "-1", "--format=%gs" }).starts_with("reset: moving to "), true);
}
