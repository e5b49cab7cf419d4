/*
 * Runs the open and lease calls and the working-tree operations against scratch repositories on
 * disk, checking error texts, the refusal of bare repositories and the reuse of handles. Reuse is
 * measured as a difference in `repository_open_count`, because that count and the list of kept
 * handles belong to the whole process. The steps of the lease test build on the handle the step
 * before gave back, so their order matters.
 */
#include "git/quote.h"
#include "git/repository.h"

#include "git/branch.h"
#include "git/commit.h"
#include "git/merge.h"
#include "git/staging.h"
#include "git/status.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

TEST(Repository, OpenFailureNamesTheQuotedPathOverLibgit2sMessage)
{
    test_support::ScratchDir dir;
    for (std::string path : { dir.string() + "/missing", dir.string() + "/we\"ird\\name" }) {
        auto repo = git::open_repository(path);
        ASSERT_FALSE(repo);
        const auto& chain = repo.error().chain();
        // The context comes first and the cause last. `not_found_cause` replaces libgit2's message
        // for a missing folder instead of stacking on it, hence two entries.
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "open repo at " + git::quote(path));
        EXPECT_FALSE(chain[1].empty());
    }
    // The loop builds its expected text with `quote` and would agree with whatever escaping it
    // did; this literal pins the escaping of the quote mark and the backslash.
    EXPECT_NE(git::quote(dir.string() + "/we\"ird\\name").find("we\\\"ird\\\\name"), std::string::npos);
}

TEST(Repository, OpenFailureSaysWhetherThePathIsMissingAFileOrAPlainFolder)
{
    test_support::ScratchDir dir;
    std::filesystem::create_directories(dir.string() + "/plain/sub");
    {
        std::ofstream(dir.string() + "/file.txt") << "x\n";
    }
    // The last two cases differ by a trailing slash: the cause stays the same, while the message
    // quotes the path as the caller gave it.
    const std::pair<std::string, std::string> cases[] = {
        { dir.string() + "/missing", "no such folder" },
        { dir.string() + "/file.txt", "not a folder" },
        { dir.string() + "/plain", "not a git repository" },
        { dir.string() + "/plain/", "not a git repository" },
    };
    for (const auto& [path, cause] : cases) {
        auto repo = git::open_repository(path);
        ASSERT_FALSE(repo) << path;
        EXPECT_EQ(repo.error().root_cause(), cause) << path;
        EXPECT_EQ(repo.error().chain().front(), "open repo at " + git::quote(path)) << path;
    }
}

TEST(Repository, OpensOnlyTheGivenPathNotItsParents)
{
    git_test::ScratchRepo repo;
    repo.write("sub/file.txt", "x\n");
    EXPECT_TRUE(git::open_repository(repo.path()));
    // `sub` lies inside a repository but holds no `.git`, so a search through the parents would
    // have opened it.
    EXPECT_FALSE(git::open_repository(repo.file_path("sub")));
}

TEST(Repository, HeadTreeIsAbsentUntilTheFirstCommit)
{
    git_test::ScratchRepo repo;
    auto opened = git::open_repository(repo.path());
    ASSERT_TRUE(opened);
    // HEAD already names a branch here, but that branch has no commit to peel to a tree.
    EXPECT_EQ(git::find_head_tree(opened->get()), nullptr);
    repo.write("a.txt", "a\n");
    repo.commit_all("first");
    auto reopened = git::open_repository(repo.path());
    EXPECT_NE(git::find_head_tree(reopened->get()), nullptr);
}

// A bare repository has no working tree: every operation on one is refused with a clear
// message, and none commits an empty tree or leaves an index behind.
TEST(Repository, WorkingTreeOperationsRefuseABareRepository)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    // The bare clone gets `other` too, so the switch below cannot fail for want of the branch.
    repo.git({ "branch", "other" });
    test_support::ScratchDir holder;
    const std::string bare = holder.string() + "/bare.git";
    repo.git({ "clone", "-q", "--bare", repo.path(), bare });
    auto head = [&] { return repo.git({ "--git-dir=" + bare, "rev-parse", "HEAD" }); };
    const std::string head_before = head();

    const std::pair<const char*, std::function<platform::Result<void>()>> operations[] = {
        { "commit", [&] { return git::commit::commit_changes(bare, "message"); } },
        { "amend", [&] { return git::commit::amend_commit(bare, std::string_view("message")); } },
        { "undo", [&] { return git::commit::undo_last_commit(bare); } },
        { "stage", [&] { return git::status::stage_file(bare, "a.txt"); } },
        { "stage all", [&] { return git::status::stage_all(bare); } },
        { "unstage all", [&] { return git::status::unstage_all(bare); } },
        { "restore", [&] { return git::status::restore_file(bare, "a.txt"); } },
        { "switch", [&] { return git::branch::switch_to_branch_name(bare, "other"); } },
        { "status",
            [&]() -> platform::Result<void> {
                // The listing returns a value of another type; its error is passed on by hand to
                // fit the table's `Result<void>`.
                auto listed = git::status::list_repo_status(bare);
                if (listed)
                    return {};
                return std::unexpected(listed.error());
            } },
    };
    for (const auto& [name, operation] : operations) {
        auto done = operation();
        ASSERT_FALSE(done) << name;
        // The whole text is compared, so an operation that wraps the refusal in a context of its
        // own fails here as well.
        EXPECT_EQ(done.error().to_string(), git::quote(bare) + " is a bare repository: it has no working tree") << name;
    }
    EXPECT_EQ(head(), head_before);
    // A fresh bare clone has no index file, so one found here was written by an operation above.
    EXPECT_FALSE(std::filesystem::exists(bare + "/index"));
}

// A kept handle is lent to one call at a time and dropped once the files it read changed:
// a configuration edited by git, a repack or a gc (old packs deleted) open the
// repository again; commits and branch switches are read through the same handle.
TEST(Repository, LeasedHandlesAreKeptUntilTheFilesTheyReadChange)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    // Returns what one lease costs after `change`: 0 when a kept handle is lent again, 1 when the
    // repository is opened. The count is read after `change` has run, so opens made by it are left
    // out. The lease ends on return, which puts its handle back for the next step.
    auto opens_for = [&](const std::function<void()>& change) {
        change();
        const auto before = git::repository_open_count();
        auto lease = git::lease_repository(repo.path());
        EXPECT_TRUE(lease && lease->get());
        return git::repository_open_count() - before;
    };
    EXPECT_EQ(opens_for([] {}), 1u) << "the first lease opens";

    // These write references, the index and loose objects, which `stamps_for` does not stamp by
    // themselves. They do touch the git folder, and the handle has to outlast that.
    const std::pair<const char*, std::function<void()>> kept[] = {
        { "nothing changed", [] {} },
        { "a commit", [&] { repo.write("a.txt", "b\n"), repo.commit_all("second"); } },
        { "a branch switch",
            [&] {
                repo.git({ "checkout", "-q", "-b", "topic" });
            } },
        { "a loose object",
            [&] {
                repo.write("c.txt", "c\n"), repo.git({ "add", "c.txt" });
            } },
    };
    for (const auto& [name, change] : kept)
        EXPECT_EQ(opens_for(change), 0u) << name;

    // Each of these alters a stamped configuration file or the pack folder. The stale handle is
    // dropped and the new one kept, so the next step again starts from a good handle and its 1
    // comes from its own change.
    const std::pair<const char*, std::function<void()>> reopened[] = {
        { "the repository's configuration",
            [&] {
                repo.git({ "config", "core.autocrlf", "input" });
            } },
        { "the global configuration",
            [&] {
                // The global file is stamped even while it does not exist, so writing it for the
                // first time counts as a change too.
                repo.git({ "config", "--global", "user.name", "Someone Else" });
            } },
        { "repack -ad",
            [&] {
                repo.git({ "repack", "-q", "-a", "-d" });
            } },
        { "gc",
            [&] {
                // The commit gives gc new objects to pack; straight after a full repack the pack
                // folder might otherwise stay as it was.
                repo.commit_all("third"), repo.git({ "gc", "-q", "--prune=now" });
            } },
    };
    for (const auto& [name, change] : reopened)
        EXPECT_EQ(opens_for(change), 1u) << name;

    // A handle is never lent twice at once: a second lease while the first is out opens
    // another, and both are kept afterwards.
    const auto before = git::repository_open_count();
    {
        // `first` takes the handle left by the steps above out of the list, so `second` finds none
        // and opens: one open for two leases.
        auto first = git::lease_repository(repo.path());
        auto second = git::lease_repository(repo.path());
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->get(), second->get());
    }
    EXPECT_EQ(git::repository_open_count() - before, 1u);
    // Both handles came back at the end of the block, so the difference stays at 1. `a` and `b`
    // must be held together: leased in turn, they could both be served by one handle.
    auto a = git::lease_repository(repo.path());
    auto b = git::lease_repository(repo.path());
    EXPECT_EQ(git::repository_open_count() - before, 1u);

    // The open fails before the lease holds a handle, so nothing is kept for this path.
    EXPECT_FALSE(git::lease_repository(repo.path() + "/missing"));
}
