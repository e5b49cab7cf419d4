/*
 * Exercises merge, rebase and cherry-pick on scratch repositories, checking the results through
 * the git program as well as through the functions under test. The tests start from two_branches,
 * add commits with commit_on to make the branches diverge or clash, then compare subjects, file
 * contents and status output. The last test also covers how the rebase list and the stash message
 * treat a commit message that is not UTF-8.
 */
#include "git/interactive_rebase.h"
#include "git/merge.h"
#include "git/stash.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

using namespace git::branch;

namespace {

// An empty result means that index and files match HEAD and no untracked file was left behind.
std::string porcelain(const git_test::ScratchRepo& repo)
{
    return repo.git({ "status", "--porcelain", "--untracked-files=all" });
}

// Newest first, one subject per line, so a whole history can be compared as one string.
std::string subjects(const git_test::ScratchRepo& repo)
{
    return repo.git({ "log", "--format=%s", "HEAD" });
}

// main: base with a.txt and b.txt; branch "other" from base.
git_test::ScratchRepo two_branches()
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.git({ "branch", "other" });
    return repo;
}

// Leaves the given branch checked out, so the order of calls decides which branch a test goes on
// with.
void commit_on(const git_test::ScratchRepo& repo, const std::string& branch, const std::string& file,
    const std::string& content, const std::string& message)
{
    repo.git({ "checkout", "-q", branch });
    repo.write(file, content);
    repo.commit_all(message);
}

} // namespace

TEST(Merge, UpToDateAndFastForward)
{
    auto repo = two_branches();
    std::string head = repo.git({ "rev-parse", "HEAD" });
    // Both branches still name the base commit, so nothing may move.
    ASSERT_TRUE(merge_branch(repo.path(), { "other", false }));
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);

    commit_on(repo, "other", "a.txt", "ahead\n", "ahead");
    repo.git({ "checkout", "-q", "main" });
    // Uncommitted, and in the very file the fast-forward has to replace.
    repo.write("a.txt", "local\n");
    ASSERT_FALSE(merge_branch(repo.path(), { "other", false })) << "local change in the way";
    // Head and file are both checked, since a refused checkout must come before the branch moves.
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);
    EXPECT_EQ(repo.read("a.txt"), "local\n");

    repo.git({ "checkout", "--", "a.txt" });
    ASSERT_TRUE(merge_branch(repo.path(), { "other", false }));
    EXPECT_EQ(subjects(repo), "ahead\nbase\n");
    EXPECT_EQ(repo.read("a.txt"), "ahead\n");
    EXPECT_EQ(repo.git({ "reflog", "-1", "--format=%gs", "main" }), "Fast-Forward\n");
    EXPECT_EQ(porcelain(repo), "");
}

TEST(Merge, DivergedBranchesGetAMergeCommit)
{
    auto repo = two_branches();
    commit_on(repo, "other", "b.txt", "theirs\n", "theirs");
    commit_on(repo, "main", "a.txt", "ours\n", "ours");
    ASSERT_TRUE(merge_branch(repo.path(), { "other", false }));
    // The subject is exactly 20 characters long; the abbreviated parent ids after it are cut off.
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s %p" }).substr(0, 20), "Merge branch 'other'");
    // The line holds the commit and its two parents: three ids of 40 hex digits, each followed by
    // a space or the newline, so 3 * 41 = 123 characters.
    EXPECT_EQ(repo.git({ "rev-list", "--parents", "-1", "HEAD" }).size(), 3 * 41u);
    EXPECT_EQ(repo.read("b.txt"), "theirs\n");
    EXPECT_FALSE(is_merge_in_progress(repo.path()).value());
    EXPECT_EQ(porcelain(repo), "");
}

TEST(Merge, ConflictsStayAndAbortKeepsUnrelatedWork)
{
    auto repo = two_branches();
    commit_on(repo, "other", "a.txt", "theirs\n", "theirs");
    commit_on(repo, "main", "a.txt", "ours\n", "ours");
    // Left uncommitted in a file that neither side changes, so both the merge and its abort must
    // leave it alone.
    repo.write("b.txt", "unrelated local work\n");

    auto result = merge_branch(repo.path(), { "other", false });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "merge has conflicts");
    EXPECT_TRUE(is_merge_in_progress(repo.path()).value());
    EXPECT_EQ(repo.read("a.txt"), "<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> other\n");

    ASSERT_TRUE(abort_merge(repo.path()));
    EXPECT_FALSE(is_merge_in_progress(repo.path()).value());
    EXPECT_EQ(repo.read("a.txt"), "ours\n");
    // The M in the second column is an unstaged change: a.txt is back at HEAD and only the local
    // edit remains.
    EXPECT_EQ(porcelain(repo), " M b.txt\n");
    EXPECT_EQ(repo.read("b.txt"), "unrelated local work\n");
    ASSERT_TRUE(abort_merge(repo.path())) << "nothing to abort is fine";
}

TEST(Rebase, ConflictThenContinueSkipAndAbort)
{
    // Each way out gets a fresh repository stopped at the same conflict.
    for (std::string how : { "continue", "skip", "abort" }) {
        auto repo = two_branches();
        commit_on(repo, "other", "a.txt", "upstream\n", "upstream");
        // This commit replays cleanly and "third" comes after the clash, so the rebase stops
        // midway with one step done and one still to run.
        commit_on(repo, "main", "c.txt", "c\n", "first");
        repo.write("a.txt", "mine\n");
        repo.commit_all("conflicting");
        repo.write("d.txt", "d\n");
        repo.commit_all("third");

        auto result = rebase_branch(repo.path(), { "other", false });
        ASSERT_FALSE(result) << how;
        EXPECT_EQ(result.error().to_string(), "rebase has conflicts");
        EXPECT_TRUE(is_rebase_in_progress(repo.path()).value());
        EXPECT_EQ(current_rebase_commit_message(repo.path()).value(), "conflicting");

        if (how == "continue") {
            repo.write("a.txt", "resolved\n");
            repo.git({ "add", "a.txt" });
            ASSERT_TRUE(continue_rebase(repo.path()));
            // The resolved step keeps its original message, and the remaining step runs in the
            // same call.
            EXPECT_EQ(subjects(repo), "third\nconflicting\nfirst\nupstream\nbase\n");
            EXPECT_EQ(repo.read("a.txt"), "resolved\n");
        } else if (how == "skip") {
            auto skipped = skip_rebase(repo.path());
            ASSERT_TRUE(skipped) << skipped.error().to_string();
            // Only the conflicting step is missing; the one after it was still replayed.
            EXPECT_EQ(subjects(repo), "third\nfirst\nupstream\nbase\n");
        } else {
            ASSERT_TRUE(abort_rebase(repo.path()));
            // "upstream" is absent because the branch is back on its old base.
            EXPECT_EQ(subjects(repo), "third\nconflicting\nfirst\nbase\n");
        }
        EXPECT_FALSE(is_rebase_in_progress(repo.path()).value()) << how;
        EXPECT_EQ(current_rebase_commit_message(repo.path()).value(), std::nullopt);
        EXPECT_EQ(porcelain(repo), "") << how;
    }
}

TEST(Rebase, CleanRebaseAndAGitStartedRebase)
{
    auto repo = two_branches();
    commit_on(repo, "other", "a.txt", "upstream\n", "upstream");
    commit_on(repo, "main", "c.txt", "c\n", "mine");
    ASSERT_TRUE(rebase_branch(repo.path(), { "other", false }));
    EXPECT_EQ(subjects(repo), "mine\nupstream\nbase\n");

    // A rebase begun by git in the apply form goes through git for continue.
    commit_on(repo, "other", "c.txt", "clash\n", "clash");
    repo.git({ "checkout", "-q", "main" });
    ASSERT_FALSE(repo.git_result({ "rebase", "--apply", "other" }).success());
    // Nothing has been resolved, so git refuses to go on, and its output has to be recognised as a
    // conflict.
    auto result = continue_rebase(repo.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "rebase has conflicts");
    ASSERT_TRUE(abort_rebase(repo.path()));
    EXPECT_FALSE(is_rebase_in_progress(repo.path()).value());
}

TEST(CherryPick, PicksInOrderAndStopsOnConflictsOrBlanks)
{
    auto repo = two_branches();
    commit_on(repo, "other", "c.txt", "c\n", "add c");
    // The cut drops the newline that git prints after the 40 digits.
    std::string add_c = repo.git({ "rev-parse", "HEAD" }).substr(0, 40);
    // Has neither message nor changes, and becomes other~1 once the next commit is made.
    repo.git({ "commit", "--allow-empty", "--allow-empty-message", "-m", "" });
    repo.write("a.txt", "theirs\n");
    repo.commit_all("change a");
    repo.git({ "checkout", "-q", "main" });

    auto empty = cherry_pick_commits(repo.path(), {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().to_string(), "no commits provided for cherry-pick");

    // The first entry is valid once its spaces are trimmed; the second is blank and stops the run,
    // leaving the first pick in place.
    auto blank = cherry_pick_commits(repo.path(), { " " + add_c + " ", "  " });
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().to_string(), "empty commit hash");
    EXPECT_EQ(subjects(repo), "add c\nbase\n");

    repo.write("a.txt", "ours\n");
    repo.commit_all("ours");
    // The first pick succeeds and needs the substitute message; the second changes a.txt, which
    // main has changed too.
    auto conflict = cherry_pick_commits(repo.path(), { "other~1", "other" });
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().to_string(), "cherry-pick has conflicts for other");
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s", "HEAD" }), "cherry-pick\n") << "an empty message";
    // UU marks a file modified on both sides: the conflict stays in the index for the user.
    EXPECT_EQ(porcelain(repo), "UU a.txt\n");
}

TEST(CommitMessages, MessagesThatAreNotUtf8ShowTheFallbackTexts)
{
    auto repo = two_branches();
    commit_on(repo, "other", "a.txt", "upstream\n", "upstream");
    commit_on(repo, "main", "c.txt", "c\n", "first");
    repo.write("a.txt", "mine\n");
    repo.git({ "add", "a.txt" });
    // Declared Latin-1, git keeps the bytes (as UTF-8 it would convert them).
    repo.git({ "-c", "i18n.commitEncoding=ISO-8859-1", "commit", "-q", "-m", "Caf\xe9 in Latin-1" });
    std::string short_id = repo.git({ "rev-parse", "--short=7", "HEAD" }).substr(0, 7);

    using git::interactive_rebase::LastCommits;
    // Of the two commits listed, the last is the one with the unreadable message.
    EXPECT_EQ(
        git::interactive_rebase::list_interactive_rebase_commits(repo.path(), LastCommits { 2 }).value().back().summary,
        "No commit message");
    // The WIP after the short id stands where the commit summary would be.
    EXPECT_EQ(default_stash_message(repo.path()).value(), "WIP on main: " + short_id + " WIP");

    // "first" replays cleanly, then the Latin-1 commit clashes on a.txt and becomes the current
    // step.
    ASSERT_FALSE(rebase_branch(repo.path(), { "other", false }));
    ASSERT_TRUE(is_rebase_in_progress(repo.path()).value());
    // The rebase is in progress, yet the result is a success without a value rather than an error.
    EXPECT_EQ(current_rebase_commit_message(repo.path()).value(), std::nullopt);
}
