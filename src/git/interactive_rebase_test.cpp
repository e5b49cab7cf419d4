/*
 * Runs the rebase code against scratch repositories with real history and judges it by what git
 * then reports. Most plans are built from a fresh listing by index, so the tests depend on that
 * listing being oldest first, while `git log` output is newest first. Tests that start a rebase
 * through a redirected TMPDIR also check that no temporary files stay behind, whether the plan is
 * refused, succeeds or stops on a conflict.
 */
#include "git/interactive_rebase.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace git::interactive_rebase;
namespace fs = std::filesystem;
using Action = InteractiveRebaseAction;

namespace {

// Points the system temporary directory at a folder of the test's own for its lifetime,
// so what the rebase leaves behind can be seen. Make repositories before it.
class OwnTempDir {
public:
    explicit OwnTempDir(std::string_view name)
    {
        // outer_ is a member and so already made under the old setting; TMPDIR changes only
        // afterwards. The variable belongs to the whole process, so two of these objects must not
        // overlap unless nested.
        path_ = outer_.path() / std::string(name);
        fs::create_directories(path_);
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~OwnTempDir()
    {
        // An unset variable is put back as unset, not as an empty string. This body runs before
        // the members are destroyed, so TMPDIR stops naming the folder before the folder goes.
        if (old_)
            ::setenv("TMPDIR", old_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    bool empty() const { return fs::is_empty(path_); }

private:
    test_support::ScratchDir outer_;
    fs::path path_;
    std::optional<std::string> old_;
};

// main: base, then one commit per name, each adding a file of that name.
git_test::ScratchRepo repo_with_commits(const std::vector<std::string>& names)
{
    git_test::ScratchRepo repo;
    // The extra commit gives HEAD~n something to land on when a test asks for as many commits as
    // it named.
    repo.write("base.txt", "base\n");
    repo.commit_all("base");
    for (const auto& name : names) {
        repo.write(name + ".txt", name + "\n");
        repo.commit_all(name);
    }
    return repo;
}

std::string subjects(const git_test::ScratchRepo& repo)
{
    return repo.git({ "log", "--format=%s", "HEAD" });
}

std::vector<InteractiveRebaseTodoEntry> plan_of(
    const std::vector<InteractiveRebaseCommit>& commits, const std::vector<std::pair<size_t, Action>>& rows)
{
    std::vector<InteractiveRebaseTodoEntry> plan;
    // The order of the rows becomes the order of the plan, and each index counts from the oldest
    // commit. An index out of range throws from at().
    for (auto [index, action] : rows)
        plan.push_back({ commits.at(index).id, action });
    return plan;
}

} // namespace

TEST(InteractiveRebase, ListsTheCommitsOfEachTargetOldestFirst)
{
    auto repo = repo_with_commits({ "one", "two", "three" });
    auto last = list_interactive_rebase_commits(repo.path(), LastCommits { 2 }).value();
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].summary, "two");
    EXPECT_EQ(last[1].id, repo.git({ "rev-parse", "HEAD" }).substr(0, 40));
    EXPECT_EQ(last[1].short_id, last[1].id.substr(0, 7));

    // `old` points at "one", so "two" and "three" are the commits HEAD has beyond it.
    repo.git({ "branch", "old", "HEAD~2" });
    auto onto = list_interactive_rebase_commits(repo.path(), OntoBranch { { "old", false } }).value();
    ASSERT_EQ(onto.size(), 2u);
    EXPECT_EQ(onto[0].summary, "two");

    struct Case {
        InteractiveRebaseTarget target;
        std::string message;
    };
    for (const auto& [target, message] : std::vector<Case> {
             { LastCommits { 1 }, "interactive rebase HEAD~n requires n >= 2" },
             { LastCommits { 9 }, "HEAD~9 is outside of commit history" },
             { OntoBranch { { "missing", false } }, "resolve branch \"missing\"" },
         }) {
        auto result = list_interactive_rebase_commits(repo.path(), target);
        ASSERT_FALSE(result) << message;
        // The front of the chain is the outermost context, so the test does not depend on the
        // wording of libgit2's own message beneath it.
        EXPECT_EQ(result.error().chain().front(), message);
    }

    // `side` leaves from "two" and gains a commit, so merging main cannot fast-forward. HEAD~2 is
    // then "two", and the range holds "side", "three" and the merge that must be refused.
    repo.git({ "checkout", "-q", "-b", "side", "HEAD~1" });
    repo.write("side.txt", "side\n");
    repo.commit_all("side");
    repo.git({ "merge", "-q", "--no-edit", "main" });
    auto merged = list_interactive_rebase_commits(repo.path(), LastCommits { 2 });
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().to_string(), "interactive rebase does not support merge commits in this range");
}

TEST(InteractiveRebase, RefusesPlansThatDoNotMatchTheCommitsWithoutWritingAnything)
{
    auto repo = repo_with_commits({ "one", "two", "three" });
    OwnTempDir temp("plain");
    auto commits = list_interactive_rebase_commits(repo.path(), LastCommits { 3 }).value();
    std::string head = repo.git({ "rev-parse", "HEAD" });

    struct Case {
        std::vector<InteractiveRebaseTodoEntry> plan;
        std::string message;
    };
    auto pick = [&](size_t i) { return InteractiveRebaseTodoEntry { commits[i].id, Action::Pick }; };
    // Each plan passes the checks before the one it is meant to fail: the id of forty `a` digits
    // keeps the size at three, and the repeated pick keeps every id known.
    std::vector<Case> cases {
        { { pick(0), pick(1) }, "interactive rebase todo does not match selected commits" },
        { { pick(0), pick(1), { std::string(40, 'a'), Action::Pick } },
            "interactive rebase todo contains unknown commit" },
        { { pick(0), pick(1), pick(1) }, "interactive rebase todo contains duplicate commits" },
        { plan_of(commits, { { 0, Action::Drop }, { 1, Action::Drop }, { 2, Action::Drop } }),
            "interactive rebase todo cannot drop all commits" },
        { plan_of(commits, { { 0, Action::Drop }, { 1, Action::Squash }, { 2, Action::Pick } }),
            "the first non-dropped commit must use pick" },
    };
    for (const auto& [plan, message] : cases) {
        auto result = start_interactive_rebase(repo.path(), LastCommits { 3 }, plan);
        ASSERT_FALSE(result) << message;
        EXPECT_EQ(result.error().to_string(), message);
    }
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);
    EXPECT_TRUE(temp.empty());
}

TEST(InteractiveRebase, RunsThePlanAndRemovesItsFilesEvenUnderAQuotedTempPath)
{
    auto repo = repo_with_commits({ "one", "two", "three", "four" });
    // The quote and the space would both break an unquoted path, in the editor command git runs
    // and in the script's own `cat` line.
    OwnTempDir temp("it's here");
    auto commits = list_interactive_rebase_commits(repo.path(), LastCommits { 4 }).value();

    // The rows name three, one, four and two. The fixup folds "one" into "three" and "four" is
    // dropped, which leaves base, three and two, with HEAD~1 holding both one.txt and three.txt.
    auto plan
        = plan_of(commits, { { 2, Action::Pick }, { 0, Action::Fixup }, { 3, Action::Drop }, { 1, Action::Pick } });
    EXPECT_EQ(todo_text(plan, commits),
        "pick " + commits[2].id + " three\nfixup " + commits[0].id + " one\ndrop " + commits[3].id + " four\npick "
            + commits[1].id + " two\n");

    auto result = start_interactive_rebase(repo.path(), LastCommits { 4 }, plan);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(subjects(repo), "two\nthree\nbase\n");
    EXPECT_FALSE(repo.exists("four.txt"));
    EXPECT_EQ(repo.git({ "show", "--format=", "--name-only", "HEAD~1" }), "one.txt\nthree.txt\n");
    EXPECT_TRUE(temp.empty());

    // Listed again because the first rebase gave the commits new ids; oldest first they are now
    // "three" and "two".
    commits = list_interactive_rebase_commits(repo.path(), LastCommits { 2 }).value();
    ASSERT_TRUE(start_interactive_rebase(
        repo.path(), LastCommits { 2 }, plan_of(commits, { { 0, Action::Pick }, { 1, Action::Squash } })));
    // Squash, unlike the fixup above, keeps both messages, and git's combined text is accepted
    // without an editor.
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%B", "HEAD" }), "three\n\ntwo\n\n");
    EXPECT_TRUE(temp.empty());
}

TEST(InteractiveRebase, EditBranchCommitsStaysOnTheMergeBase)
{
    auto repo = repo_with_commits({ "one" });
    std::string base = repo.git({ "rev-parse", "HEAD" });
    repo.git({ "checkout", "-q", "-b", "feature" });
    repo.commit_each({ { "f1.txt", "1\n", "f1" }, { "f2.txt", "2\n", "f2" } });
    // main gets a commit after the fork, so its tip and the merge base differ; were they the same,
    // the test could not tell this target from OntoBranch.
    repo.git({ "checkout", "-q", "main" });
    repo.write("later.txt", "later\n");
    repo.commit_all("later on main");
    repo.git({ "checkout", "-q", "feature" });

    InteractiveRebaseTarget target = EditBranchCommits { { "main", false } };
    EXPECT_EQ(resolve_merge_base(repo.path(), { "main", false }).value() + "\n", base);
    auto commits = list_interactive_rebase_commits(repo.path(), target).value();
    ASSERT_EQ(commits.size(), 2u);
    // The plan swaps the two commits: f2 is replayed first and f1 last, so f1 heads the log.
    ASSERT_TRUE(
        start_interactive_rebase(repo.path(), target, plan_of(commits, { { 1, Action::Pick }, { 0, Action::Pick } })));
    EXPECT_EQ(subjects(repo), "f1\nf2\none\nbase\n");
    EXPECT_FALSE(repo.exists("later.txt")) << "the branch's new commits are not taken in";
}

TEST(InteractiveRebase, AConflictStopsWithTheRebaseInProgressAndNoFilesLeft)
{
    git_test::ScratchRepo repo;
    OwnTempDir temp("conflict");
    repo.commit_each({ { "a.txt", "0\n", "base" }, { "a.txt", "1\n", "first" }, { "a.txt", "2\n", "second" } });
    auto commits = list_interactive_rebase_commits(repo.path(), LastCommits { 2 }).value();

    // Both commits change the same line. Replaying "second" (1 to 2) first, on a base that holds
    // 0, conflicts at once.
    auto result = start_interactive_rebase(
        repo.path(), LastCommits { 2 }, plan_of(commits, { { 1, Action::Pick }, { 0, Action::Pick } }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().to_string().starts_with("interactive rebase failed: ")) << result.error().to_string();
    // git keeps the state of a stopped rebase in this folder, and continue, skip and abort need
    // it. The plan was already copied there, so our own files can go.
    EXPECT_TRUE(fs::exists(fs::path(repo.path()) / ".git" / "rebase-merge"));
    EXPECT_TRUE(temp.empty());
    repo.git({ "rebase", "--abort" });
}

TEST(InteractiveRebase, ScriptQuotingSurvivesSingleQuotes)
{
    // Read in pieces: '/tmp/it' in single quotes, then a double-quoted single quote, then 's' in
    // single quotes, which the shell joins into one word.
    EXPECT_EQ(shell_single_quote("/tmp/it's"), "'/tmp/it'\"'\"'s'");
    EXPECT_EQ(editor_script("/t/todo.txt"), "#!/bin/sh\ncat '/t/todo.txt' > \"$1\"\n");
    EXPECT_EQ(target_command_arg(OntoBranch { { "origin/main", true } }), "refs/remotes/origin/main");
    EXPECT_EQ(target_command_arg(LastCommits { 3 }), "HEAD~3");
}
