/*
 * Runs the stash functions against scratch repositories and checks the outcome with the git
 * program itself. Most cases start from one commit holding a.txt, then arrange edits, commits or a
 * merge so that a stash lands, conflicts or is refused. Status output and the stash count show
 * what each call left behind, and error text shows which step failed.
 */
#include "git/stash.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

using namespace git::branch;

namespace {

// One line per changed file, untracked ones listed singly; an empty string means nothing has
// changed.
std::string porcelain(const git_test::ScratchRepo& repo)
{
    return repo.git({ "status", "--porcelain", "--untracked-files=all" });
}

// Every caller gets the same start: a.txt tracked with one line, and a commit summary the default
// message test expects back.
git_test::ScratchRepo repo_with_base()
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "base\n");
    repo.commit_all("Fix the parser");
    return repo;
}

} // namespace

// Each step builds on the stashes and files left by the one before, so the order matters.
TEST(Stash, CreateListApplyAndDropAgreeWithTheGitProgram)
{
    auto repo = repo_with_base();
    EXPECT_EQ(list_stashes(repo.path()).value(), std::vector<StashEntry> {});

    repo.write("a.txt", "changed\n");
    repo.write("new.txt", "untracked\n");
    ASSERT_TRUE(create_stash(repo.path(), false, std::string("  keep inner blanks ")));
    EXPECT_EQ(porcelain(repo), "?? new.txt\n") << "untracked files stay without include_untracked";

    // Only new.txt is left to stash here, so this succeeds just because untracked files are
    // included.
    ASSERT_TRUE(create_stash(repo.path(), true, std::string("   "))) << "an untracked file alone is stashed";
    EXPECT_EQ(porcelain(repo), "");

    auto stashes = list_stashes(repo.path()).value();
    ASSERT_EQ(stashes.size(), 2u);
    EXPECT_EQ(stashes[0].index, 0u);
    // The cut to 40 digits drops the newline after rev-parse's output.
    EXPECT_EQ(stashes[0].id, repo.git({ "rev-parse", "stash@{0}" }).substr(0, 40));
    EXPECT_EQ(stashes[1].message, "On main: keep inner blanks");
    EXPECT_TRUE(stashes[0].message.starts_with("WIP on main: ")) << "a blank message leaves git's default";

    // Index 0 is the later stash, which holds only new.txt, so a.txt stays at its base content.
    ASSERT_TRUE(apply_stash(repo.path(), 0));
    EXPECT_EQ(porcelain(repo), "?? new.txt\n");
    EXPECT_EQ(list_stashes(repo.path())->size(), 2u) << "apply keeps the stash";

    // Dropping index 0 moves the first stash from 1 to 0, so the pop below brings back a.txt.
    ASSERT_TRUE(drop_stash(repo.path(), 0));
    ASSERT_TRUE(pop_stash(repo.path(), 0));
    EXPECT_EQ(repo.read("a.txt"), "changed\n");
    EXPECT_TRUE(list_stashes(repo.path())->empty());
}

TEST(Stash, ApplyOrPopWithConflictsSucceedsAndLeavesThem)
{
    for (bool pop : { false, true }) {
        auto repo = repo_with_base();
        repo.write("a.txt", "stashed\n");
        ASSERT_TRUE(create_stash(repo.path(), false, std::nullopt));
        // The stash and this commit change the same line of a.txt from "base", so the two can't be
        // merged.
        repo.write("a.txt", "committed\n");
        repo.commit_all("other");

        auto result = pop ? pop_stash(repo.path(), 0) : apply_stash(repo.path(), 0);
        ASSERT_TRUE(result) << result.error().to_string();
        // "UU" marks a file both sides modified; that entry was not in the index before, which
        // makes the call a success.
        EXPECT_EQ(porcelain(repo), "UU a.txt\n");
        EXPECT_EQ(list_stashes(repo.path())->size(), 1u) << "git keeps a stash whose pop conflicted";
    }
}

TEST(Stash, FailuresCarryGitsStandardError)
{
    auto repo = repo_with_base();
    // No stash exists yet, so git refuses index 3. Finding "stash@{3}" in the error also shows
    // that the index reached git in the right form.
    for (bool pop : { false, true }) {
        auto result = pop ? pop_stash(repo.path(), 3) : apply_stash(repo.path(), 3);
        ASSERT_FALSE(result);
        std::string prefix = pop ? "git stash pop failed: " : "git stash apply failed: ";
        EXPECT_TRUE(result.error().to_string().starts_with(prefix)) << result.error().to_string();
        EXPECT_NE(result.error().to_string().find("stash@{3}"), std::string::npos) << result.error().to_string();
    }

    // Local changes that the stash would overwrite: a failure, not a conflict.
    repo.write("a.txt", "stashed\n");
    ASSERT_TRUE(create_stash(repo.path(), false, std::nullopt));
    repo.write("a.txt", "dirty\n");
    // Git stops before touching a.txt, so the index has no conflicts before or after, and the
    // failed exit is reported as an error.
    auto result = apply_stash(repo.path(), 0);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().to_string().starts_with("git stash apply failed: "));
    EXPECT_EQ(repo.read("a.txt"), "dirty\n");

    auto drop = drop_stash(repo.path(), 5);
    ASSERT_FALSE(drop);
    EXPECT_EQ(drop.error().chain().front(), "drop stash at index 5");
}

TEST(Stash, DefaultMessageNamesBranchShortIdAndSummary)
{
    auto repo = repo_with_base();
    std::string id = repo.git({ "rev-parse", "--short=7", "HEAD" }).substr(0, 7);
    EXPECT_EQ(default_stash_message(repo.path()).value(), "WIP on main: " + id + " Fix the parser");

    // An empty message leaves the commit without a summary, and detaching HEAD removes the branch
    // name, so both fallbacks show in one result.
    repo.git({ "commit", "--allow-empty", "--allow-empty-message", "-m", "" });
    repo.git({ "checkout", "--detach" });
    std::string empty_id = repo.git({ "rev-parse", "--short=7", "HEAD" }).substr(0, 7);
    EXPECT_EQ(default_stash_message(repo.path()).value(), "WIP on HEAD: " + empty_id + " WIP");

    // With no commit yet, HEAD names a branch that doesn't exist, so reading it fails before any
    // commit is looked up.
    git_test::ScratchRepo unborn;
    auto result = default_stash_message(unborn.path());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().chain().front(), "read HEAD reference");
}

// Covers the other side of the conflict comparison: a.txt is conflicted both before and after the
// run, so nothing new appears and the failed exit stands.
TEST(Stash, ApplyOrPopOntoUnresolvedConflictsIsAFailure)
{
    for (bool pop : { false, true }) {
        SCOPED_TRACE(pop ? "pop" : "apply");
        auto repo = repo_with_base();
        repo.write("b.txt", "stashed\n");
        // Staged because a plain stash leaves untracked files behind. The stash holds only b.txt,
        // so it can't itself cause a conflict in a.txt.
        repo.git({ "add", "b.txt" });
        ASSERT_TRUE(create_stash(repo.path(), false, std::nullopt));
        repo.git({ "checkout", "-q", "-b", "other" });
        repo.write("a.txt", "other\n");
        repo.commit_all("other");
        repo.git({ "checkout", "-q", "main" });
        repo.write("a.txt", "main\n");
        repo.commit_all("main");
        // The merge is meant to stop: both branches changed the same line of a.txt. The check
        // below makes sure the conflict exists before the stash is tried.
        repo.git_result({ "merge", "other" });
        ASSERT_EQ(porcelain(repo), "UU a.txt\n");

        auto result = pop ? pop_stash(repo.path(), 0) : apply_stash(repo.path(), 0);
        ASSERT_FALSE(result) << "git refused; the old conflict is not the stash's";
        EXPECT_TRUE(
            result.error().to_string().starts_with(pop ? "git stash pop failed: " : "git stash apply failed: "));
        // b.txt is absent from the status and the stash is still listed, so even a refused pop
        // loses nothing.
        EXPECT_EQ(porcelain(repo), "UU a.txt\n");
        EXPECT_EQ(list_stashes(repo.path())->size(), 1u);
    }
}
