/*
 * Exercises the branch operations on scratch repositories: the git program arranges refs, commits
 * and remotes, the functions under test run on the same path, and git then reads back what they
 * left. Refusals are checked for their error or for what they leave untouched. Steps within a test
 * build on each other, since HEAD, refs and files carry over from call to call, while each test
 * starts with its own ScratchRepo.
 */
#include "git/branch.h"
#include "git/merge.h"
#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace git::branch;
using git_test::ScratchRepo;
using git_test::trim;

namespace {

// symbolic-ref prints the full name, such as refs/heads/main. It has a name to print only while
// HEAD is attached, so the detached test asks for the exit code instead.
std::string head_ref(const ScratchRepo& repo)
{
    return trim(repo.git({ "symbolic-ref", "-q", "HEAD" }));
}

} // namespace

TEST(Branches, ListLocalFirstThenRemoteNewestFirst)
{
    ScratchRepo repo;
    repo.commit_all("root");
    std::string tree = trim(repo.git({ "write-tree" }));
    // Points a ref at a new commit with a chosen committer time. commit-tree gets no parent, so
    // the commits share no history and only their dates can order them.
    auto at = [&](const std::string& ref, int seconds) {
        // The leading @ makes git read the number as seconds since the epoch, so 100 becomes "@100
        // +0000".
        std::string stamp = "@" + std::to_string(seconds) + " +0000";
        ::setenv("GIT_COMMITTER_DATE", stamp.c_str(), 1);
        // git takes the committer time from the environment, which is process-wide, so the fixed
        // date is put back straight after this call.
        std::string id = trim(repo.git({ "commit-tree", tree, "-m", ref }));
        ::setenv("GIT_COMMITTER_DATE", "2024-01-01T12:00:00Z", 1);
        repo.git({ "update-ref", ref, id });
    };
    at("refs/heads/main", 100);
    at("refs/heads/dev", 200);
    // Only remote aliases are left out: a local branch ending in /HEAD stays in the list.
    at("refs/heads/x/HEAD", 10);
    at("refs/remotes/origin/main", 50);
    // At 300 this is newer than dev at 200, yet it must follow all local branches. It precedes
    // origin/main at 50 although its name sorts later.
    at("refs/remotes/origin/old", 300);
    // An ordinary ref, unlike the symbolic origin/HEAD below, so being symbolic cannot be what
    // excludes it from the list.
    at("refs/remotes/r/HEAD", 400);
    repo.git({ "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main" });

    auto branches = list_branches(repo.path());
    ASSERT_TRUE(branches) << branches.error().to_string();
    EXPECT_EQ(*branches,
        (std::vector<BranchRef> { { "dev", false }, { "main", false }, { "x/HEAD", false }, { "origin/old", true },
            { "origin/main", true } }));
}

TEST(Branches, CreateDeleteAndRefusals)
{
    ScratchRepo repo;
    repo.commit_all("root");
    std::string root = trim(repo.git({ "rev-parse", "HEAD" }));
    ASSERT_TRUE(create_branch(repo.path(), "topic"));
    EXPECT_EQ(head_ref(repo), "refs/heads/main") << "HEAD stays";
    EXPECT_FALSE(create_branch(repo.path(), "topic")) << "never overwrites";
    // Moves main past topic, so the next check can tell a branch made at topic's commit from one
    // made at HEAD.
    repo.commit_all("two");
    ASSERT_TRUE(create_branch_from(repo.path(), "from-topic", { "topic", false }));
    EXPECT_EQ(trim(repo.git({ "rev-parse", "from-topic" })), root);
    auto missing = create_branch_from(repo.path(), "x", { "origin/none", true });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain().front(), "resolve branch \"origin/none\"");

    auto current = delete_branch(repo.path(), { "main", false });
    ASSERT_FALSE(current);
    EXPECT_EQ(current.error().to_string(), "cannot delete the current branch");
    // The commit made here is on no other branch, so a plain "git branch -d" would refuse this
    // deletion.
    repo.git({ "checkout", "-q", "-b", "unmerged" });
    repo.commit_all("unmerged");
    repo.git({ "checkout", "-q", "main" });
    ASSERT_TRUE(delete_branch(repo.path(), { "unmerged", false })) << "unmerged branches go too";
    EXPECT_EQ(repo.git({ "branch", "--list", "unmerged" }), "");

    auto invalid = delete_branch(repo.path(), { "noslash", true });
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().to_string(), "invalid remote branch \"noslash\"");
}

TEST(Branches, DeleteRemoteBranchOnTheServerAndLocally)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    // main:gone pushes main's commit to a second server branch, which gives the deletion its
    // target.
    repo.git({ "push", "-q", "origin", "main", "main:gone" });
    repo.git({ "fetch", "-q", "origin" });
    ASSERT_TRUE(delete_branch(repo.path(), { "origin/gone", true }));
    // The server's repository is asked as well, since an empty local list could come from dropping
    // just the tracking ref.
    EXPECT_EQ(repo.remote()->git({ "branch", "--list", "gone" }), "");
    EXPECT_EQ(repo.git({ "branch", "-r", "--list", "origin/gone" }), "");
}

TEST(Branches, SwitchToRemoteTrackingCreatesTheLocalBranchWithUpstream)
{
    ScratchRepo repo;
    repo.write("f.txt", "main\n");
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "checkout", "-q", "-b", "feature/x" });
    repo.write("f.txt", "feature\n");
    std::string remote_tip = trim(repo.commit_all("feature"));
    repo.git({ "push", "-q", "origin", "feature/x" });
    repo.git({ "checkout", "-q", "main" });
    // Leaves origin/feature/x as the only ref for the branch. -D is needed because its commit is
    // not merged into main.
    repo.git({ "branch", "-q", "-D", "feature/x" });
    repo.git({ "fetch", "-q", "origin" });

    ASSERT_TRUE(switch_branch(repo.path(), { "origin/feature/x", true }));
    EXPECT_EQ(head_ref(repo), "refs/heads/feature/x");
    EXPECT_EQ(trim(repo.git({ "rev-parse", "HEAD" })), remote_tip);
    EXPECT_EQ(repo.git({ "rev-parse", "--abbrev-ref", "feature/x@{upstream}" }), "origin/feature/x\n");
    EXPECT_EQ(repo.read("f.txt"), "feature\n");
    EXPECT_EQ(current_branch_status(repo.path()), (BranchStatus { "feature/x", 0, 0, true }));

    // Puts the local branch one commit ahead of its upstream. If the second switch reset it to the
    // remote tip, the id would differ and ahead would be 0 instead of 1.
    std::string local_tip = trim(repo.commit_all("ahead"));
    ASSERT_TRUE(switch_branch(repo.path(), { "main", false }));
    ASSERT_TRUE(switch_branch(repo.path(), { "origin/feature/x", true }));
    EXPECT_EQ(trim(repo.git({ "rev-parse", "HEAD" })), local_tip) << "an existing local branch is used as it is";
    EXPECT_EQ(current_branch_status(repo.path()), (BranchStatus { "feature/x", 1, 0, true }));
    EXPECT_EQ(branch_has_unpublished_commits(repo.path()), true);

    // f.txt differs between the two branches, so the switch would have to rewrite it. Both HEAD
    // and the edit must survive the refusal.
    repo.write("f.txt", "local edit\n");
    auto blocked = switch_branch(repo.path(), { "main", false });
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().summary(),
        "Commit, stash or discard your changes to \"f.txt\" first: switching to \"main\" would overwrite them.");
    EXPECT_EQ(head_ref(repo), "refs/heads/feature/x");
    EXPECT_EQ(repo.read("f.txt"), "local edit\n");
}

TEST(Branches, SwitchByNameAndResolve)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main", "main:only-remote" });
    // The push also recorded tracking refs. Without them only the server knows only-remote, so
    // finding it takes a fetch.
    repo.git({ "update-ref", "-d", "refs/remotes/origin/main" });
    repo.git({ "update-ref", "-d", "refs/remotes/origin/only-remote" });
    repo.git({ "checkout", "-q", "-b", "local" });

    auto empty = switch_to_branch_name(repo.path(), "  ");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().to_string(), "branch name is empty");
    // The surrounding spaces are trimmed. A fetch would bring the deleted tracking refs back, so
    // the empty list below shows that none ran.
    ASSERT_TRUE(switch_to_branch_name(repo.path(), " main "));
    EXPECT_EQ(repo.git({ "branch", "-r" }), "") << "a local branch needs no fetch";

    ASSERT_TRUE(switch_to_branch_name(repo.path(), "only-remote"));
    EXPECT_EQ(head_ref(repo), "refs/heads/only-remote");
    auto nowhere = switch_to_branch_name(repo.path(), "nowhere");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().to_string(), "branch \"nowhere\" was not found locally or on any remote");

    // The fetch for only-remote restored origin/main, so this name now has both kinds of branch.
    // The branch "local" was never pushed and resolves to itself.
    EXPECT_EQ(resolve_branch_ref(repo.path(), "main"), (BranchRef { "origin/main", true }))
        << "remote-tracking wins over local";
    EXPECT_EQ(resolve_branch_ref(repo.path(), "local"), (BranchRef { "local", false }));
    EXPECT_EQ(resolve_branch_ref(repo.path(), "nowhere"), std::nullopt);
}

// Another program holds index.lock: a switch, a detached checkout or a fast-forward
// merge is refused before any file is written, as the git program refuses it.
TEST(Branches, TreeWritesRefusedByAHeldIndexLockChangeNothing)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("root");
    // bare-branch and root-tag mark the commit before b.txt exists, so moving to either would
    // delete that file. Merging ahead would create c.txt.
    repo.git({ "branch", "bare-branch" });
    repo.git({ "tag", "root-tag" });
    repo.write("b.txt", "only on main\n");
    repo.commit_all("add b");
    repo.git({ "checkout", "-q", "-b", "ahead" });
    repo.write("c.txt", "ahead\n");
    repo.commit_all("add c");
    repo.git({ "checkout", "-q", "main" });
    const std::string head_before = repo.git({ "rev-parse", "HEAD" });
    // git locks the index by creating this file, so its presence counts as a held lock, even when
    // it is empty.
    repo.write(".git/index.lock", "");

    auto switched = switch_to_branch_name(repo.path(), "bare-branch");
    ASSERT_FALSE(switched);
    EXPECT_NE(switched.error().to_string().find("index.lock"), std::string::npos) << switched.error().to_string();
    EXPECT_FALSE(checkout_detached_target(repo.path(), "root-tag"));
    EXPECT_FALSE(merge_branch(repo.path(), BranchRef { "ahead", false }));

    EXPECT_TRUE(repo.exists("b.txt")) << "a refused switch deletes no file";
    EXPECT_FALSE(repo.exists("c.txt"));
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head_before);
    EXPECT_EQ(head_ref(repo), "refs/heads/main");
    EXPECT_TRUE(repo.exists(".git/index.lock")) << "the other program's lock stays";

    // Once it is gone, the same switch works and leaves the index matching the tree.
    std::filesystem::remove(std::filesystem::path(repo.path()) / ".git" / "index.lock");
    ASSERT_TRUE(switch_to_branch_name(repo.path(), "bare-branch"));
    EXPECT_FALSE(repo.exists("b.txt"));
    // An empty porcelain status means that HEAD, the index and the working tree agree.
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "");
    ASSERT_TRUE(checkout_detached_target(repo.path(), "root-tag"));
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "");
    EXPECT_FALSE(repo.exists(".git/index.lock"));
}

// A switch refused for local changes names the files, as the git program does.
TEST(Branches, ASwitchRefusedForLocalChangesNamesTheFiles)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("root");
    repo.git({ "checkout", "-q", "-b", "other" });
    repo.write("a.txt", "other\n");
    repo.commit_all("change a");
    repo.git({ "checkout", "-q", "main" });
    // a.txt differs between main and other, so the switch cannot keep this uncommitted edit.
    repo.write("a.txt", "local edit\n");

    auto switched = switch_to_branch_name(repo.path(), "other");
    ASSERT_FALSE(switched);
    EXPECT_EQ(switched.error().summary(),
        "Commit, stash or discard your changes to \"a.txt\" first: switching to \"other\" would overwrite them.");
    EXPECT_EQ(repo.read("a.txt"), "local edit\n");
}

TEST(Branches, ResolveScansOtherRemotesAfterThePreferredOnes)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.git({ "remote", "add", "upstream", "/nowhere/upstream" });
    repo.git({ "remote", "add", "zfork", "/nowhere/zfork" });
    // A ref written straight into refs/remotes is enough for the lookup, so the remotes' paths
    // need not exist. There is no origin and the current branch has no upstream, which leaves the
    // scan of other remotes.
    repo.git({ "update-ref", "refs/remotes/zfork/x", "HEAD" });
    auto opened = git::open_repository(repo.path());
    ASSERT_TRUE(opened);
    git::RepositoryPtr handle = std::move(*opened);
    EXPECT_EQ(resolve_remote_branch_name(handle.get(), "x"), std::string("zfork/x"));
    // Here "upstream" is merely a remote's name. With x under both remotes it wins over zfork,
    // even through a handle opened before this ref was written.
    repo.git({ "update-ref", "refs/remotes/upstream/x", "HEAD" });
    EXPECT_EQ(resolve_remote_branch_name(handle.get(), "x"), std::string("upstream/x"));
}

TEST(Branches, DetachedCheckoutAndLabels)
{
    ScratchRepo repo;
    repo.write("f.txt", "1\n");
    std::string first = trim(repo.commit_all("one"));
    // Both tags mark the first commit. They compare as text, so rel-10 is smaller than rel-2
    // because '1' sorts before '2', and it is the label expected below.
    repo.git({ "tag", "rel-2" });
    // An annotated tag is an object of its own, so the checkout must follow it to the commit,
    // whose id HEAD is compared with.
    repo.git({ "tag", "-a", "-m", "annotated", "rel-10" });
    repo.write("f.txt", "2\n");
    repo.commit_all("two");
    repo.git({ "update-ref", "refs/remotes/origin/main", "HEAD" });

    // Each of these resolves to a commit, but it names a branch or HEAD itself, so it is refused.
    for (const char* refused : { "main", "origin/main", "HEAD" }) {
        auto result = checkout_detached_target(repo.path(), refused);
        ASSERT_FALSE(result) << refused;
        EXPECT_EQ(result.error().to_string(), "detached target must be a commit hash or tag") << refused;
    }
    auto empty = checkout_detached_target(repo.path(), " ");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().to_string(), "detached target cannot be empty");

    ASSERT_TRUE(checkout_detached_target(repo.path(), "rel-10"));
    EXPECT_EQ(trim(repo.git({ "rev-parse", "HEAD" })), first);
    // With -q, symbolic-ref exits with 1 and no message when HEAD holds a commit id instead of a
    // branch.
    EXPECT_EQ(repo.git_result({ "symbolic-ref", "-q", "HEAD" }).exit_code, 1) << "HEAD is detached";
    EXPECT_EQ(repo.read("f.txt"), "1\n");
    EXPECT_EQ(detached_head_label(repo.path()), std::string("rel-10"));
    EXPECT_EQ(current_branch_status(repo.path()), (BranchStatus { "HEAD", 0, 0, false }));

    // The commit refused under the name main is accepted by id, here its first 8 digits. It
    // carries no tag, so the label falls back to the 7-digit id.
    ASSERT_TRUE(checkout_detached_target(repo.path(), trim(repo.git({ "rev-parse", "main" })).substr(0, 8)));
    EXPECT_EQ(detached_head_label(repo.path()), trim(repo.git({ "rev-parse", "--short=7", "HEAD" })));
}

TEST(Branches, HeadQuestions)
{
    ScratchRepo repo;
    // No commit exists yet, so HEAD names an unborn branch. That is an empty answer, not an error.
    EXPECT_EQ(current_head_sha(repo.path()), std::nullopt);
    std::string root = trim(repo.commit_all("root"));
    EXPECT_EQ(current_head_sha(repo.path()), root);
    EXPECT_EQ(current_branch_status(repo.path()), (BranchStatus { "main", 0, 0, false }));

    repo.git({ "update-ref", "refs/remotes/origin/other", "HEAD" });
    // This commit, the moved tracking ref and the reset leave main at root, one commit behind
    // origin/other. main has no upstream, so being contained in a remote-tracking branch is what
    // counts.
    repo.git({ "commit", "-q", "--allow-empty", "-m", "remote only" });
    repo.git({ "update-ref", "refs/remotes/origin/other", "HEAD" });
    repo.git({ "reset", "-q", "--hard", "HEAD~1" });
    EXPECT_EQ(branch_has_unpublished_commits(repo.path()), false) << "tip is an ancestor of origin/other";
    // A sibling of the "remote only" commit: both have root as parent, so origin/other does not
    // contain it.
    repo.git({ "commit", "-q", "--allow-empty", "-m", "local only" });
    EXPECT_EQ(branch_has_unpublished_commits(repo.path()), true);
}
