/*
 * Checks the status listing against real scratch repositories, with the git program as referee
 * where that is possible. Several tests change a committed tree, list it with `list_repo_status`,
 * and compare the rows with `git_program_status`, which turns git's porcelain output into the same
 * row type through the same two classification functions. Because those functions serve both
 * sides, a mistake in them would cancel out, so a table test pins them separately. Renames are
 * compared with rows written out by hand, since the git side is run without rename detection.
 * Further tests call the candidate scan and the folder listing directly, because a correct final
 * status would not show how much was looked at.
 */
#include "git/status.h"

#include "git/path_order.h"
#include "git/repository.h"
#include "git/status_candidates.h"
#include "git/status_sources.h"

#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"
#include "tests/support/git/scratch_repo.h"

#include <git2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>

using namespace git::status;

namespace {

// The git program's view of the same tree, run through our classification.
std::vector<RepoStatusEntry> git_program_status(const git_test::ScratchRepo& repo)
{
    std::vector<RepoStatusEntry> out;
    // Rename detection is off, so a move arrives as one deleted and one new row, and the parser
    // below needs no case for two-path records. Untracked files are asked for one by one, since
    // git would otherwise fold a new folder into a single row.
    std::istringstream lines(repo.git({ "status", "--porcelain=v2", "--untracked-files=all", "--no-renames" }));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string type, xy;
        fields >> type;
        unsigned bits = 0;
        std::string path, old_path;
        if (type == "?") {
            bits = GIT_STATUS_WT_NEW;
            // Everything after "? " is the path, so names with inner or trailing spaces survive,
            // as in "a/ends in a space ".
            path = line.substr(2);
        } else if (type == "1" || type == "u") {
            fields >> xy;
            // Records of tracked files carry modes and hashes before the path, so the path is
            // taken from behind the last space. Tests must therefore keep spaces out of the names
            // of tracked files that change.
            path = line.substr(line.rfind(' ') + 1);
            if (type == "u") {
                bits = GIT_STATUS_CONFLICTED;
            } else {
                // The first letter compares HEAD with the index, the second the index with the
                // working tree; "." on either side adds no bit. For example "AM" gives INDEX_NEW |
                // WT_MODIFIED, which the classification turns into Added and PartiallyStaged.
                bits |= xy[0] == 'A' ? GIT_STATUS_INDEX_NEW
                    : xy[0] == 'M'   ? GIT_STATUS_INDEX_MODIFIED
                    : xy[0] == 'D'   ? GIT_STATUS_INDEX_DELETED
                    : xy[0] == 'T'   ? GIT_STATUS_INDEX_TYPECHANGE
                                     : 0;
                bits |= xy[1] == 'M' ? GIT_STATUS_WT_MODIFIED
                    : xy[1] == 'D'   ? GIT_STATUS_WT_DELETED
                    : xy[1] == 'T'   ? GIT_STATUS_WT_TYPECHANGE
                                     : 0;
            }
        } else {
            continue;
        }
        out.push_back({ path, std::nullopt, staging_state_of(bits), change_kind_of(bits) });
    }
    // Git prints untracked files after the tracked ones, while our list runs in path component
    // order. Without this sort, equal sets of rows would compare as different.
    std::stable_sort(
        out.begin(), out.end(), [](auto& a, auto& b) { return git::path_components_less(a.path, b.path); });
    return out;
}

// Leaves `path` unmerged in the index. The commit it makes also serves as the caller's base
// commit, so files written before the call become tracked and later steps can delete or `git rm`
// them.
void make_conflict(const git_test::ScratchRepo& repo, const std::string& path)
{
    repo.write(path, "base\n");
    repo.commit_all("conflict base");
    // The merge has to fail: a merge that succeeded would leave no conflict, and the rows checked
    // later would test nothing.
    EXPECT_FALSE(repo.merge_conflicting(path, "theirs\n", "ours\n", "other").success());
}

} // namespace

TEST(Status, AgreesWithTheGitProgramOnAMixedTree)
{
    git_test::ScratchRepo repo;
    for (auto name : { "staged.txt", "unstaged.txt", "partial.txt", "deleted.txt", "staged-delete.txt", "kept.txt" })
        repo.write(name, std::string(name) + "\n");
    repo.write(".gitignore", "*.log\n");
    make_conflict(repo, "conflict.txt");

    repo.write("staged.txt", "changed\n");
    repo.git({ "add", "staged.txt" });
    repo.write("unstaged.txt", "changed\n");
    repo.write("partial.txt", "one\n");
    repo.git({ "add", "partial.txt" });
    // Same length as the staged "one\n" and written right after it, so size and coarse timestamps
    // may not tell the two apart. The row appears reliably only if the contents are compared when
    // stat data proves nothing.
    repo.write("partial.txt", "two\n");
    repo.remove("deleted.txt");
    repo.git({ "rm", "-q", "staged-delete.txt" });
    repo.write("added-then-edited.txt", "a\n");
    repo.git({ "add", "added-then-edited.txt" });
    repo.write("added-then-edited.txt", "b\n");
    repo.write("untracked/dir/one.txt", "1\n");
    repo.write("untracked/two.txt", "2\n");
    repo.write("ignored.log", "x\n");

    // Ours is read before the git program runs, because `git status` may refresh the index's stat
    // data and so hand us an easier index than the one the changes left behind.
    auto ours = list_repo_status(repo.path());
    ASSERT_TRUE(ours) << ours.error().to_string();
    EXPECT_EQ(*ours, git_program_status(repo));

    auto find = [&](std::string_view path) {
        return *std::find_if(ours->begin(), ours->end(), [&](auto& e) { return e.path == path; });
    };
    EXPECT_EQ(find("added-then-edited.txt").kind, ChangeKind::Added);
    EXPECT_EQ(find("added-then-edited.txt").staging, StagingState::PartiallyStaged);
    EXPECT_EQ(find("untracked/dir/one.txt").kind, ChangeKind::Untracked);
    EXPECT_EQ(find("deleted.txt").kind, ChangeKind::Deleted);
    EXPECT_EQ(find("deleted.txt").staging, StagingState::Unstaged);
    EXPECT_EQ(find("conflict.txt").kind, ChangeKind::Conflicted);
    EXPECT_EQ(find("staged-delete.txt").staging, StagingState::Staged);
}

TEST(Status, RenamesAndComponentOrder)
{
    git_test::ScratchRepo repo;
    std::string body = "a fairly long line so that rename detection has content to compare\n";
    repo.write("moved.txt", body + body + body);
    // Differs from the other file by the middle line, so each new name has one old file with
    // identical content to pair with.
    repo.write("staged-move.txt", body + "x\n" + body);
    repo.commit_all("base");
    std::filesystem::rename(repo.file_path("moved.txt"), repo.file_path("moved-to.txt"));
    repo.git({ "mv", "staged-move.txt", "staged-moved.txt" });
    // Shows the order by components: the folder "a" sorts before "a.txt", so "a/b" comes first. A
    // plain byte comparison would put "a.txt" first, because "." is less than "/".
    repo.write("a/b", "1\n");
    repo.write("a.txt", "2\n");

    auto status = list_repo_status(repo.path());
    ASSERT_TRUE(status) << status.error().to_string();
    const std::vector<RepoStatusEntry> expected = {
        { "a/b", std::nullopt, StagingState::Unstaged, ChangeKind::Untracked },
        { "a.txt", std::nullopt, StagingState::Unstaged, ChangeKind::Untracked },
        { "moved-to.txt", "moved.txt", StagingState::Unstaged, ChangeKind::Renamed },
        { "staged-moved.txt", "staged-move.txt", StagingState::Staged, ChangeKind::Renamed },
    };
    EXPECT_EQ(*status, expected);
}

TEST(Status, OnlyReadsTheIndexAndNeverTakesItsLock)
{
    git_test::ScratchRepo repo;
    repo.write("f.txt", "x\n");
    repo.commit_all("base");
    auto index_time = [&] { return std::filesystem::last_write_time(repo.file_path(".git/index")); };
    // Taken after the commit, the last step here that writes the index. The git program is not
    // used for comparison in this test, since its own status may rewrite the index.
    auto before = index_time();
    // Stale stat data (the file was touched, not changed) is not refreshed either.
    std::filesystem::last_write_time(
        repo.file_path("f.txt"), std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));

    for (bool someone_holds_the_lock : { true, false }) {
        SCOPED_TRACE(someone_holds_the_lock ? "locked" : "unlocked");
        if (someone_holds_the_lock)
            repo.write(".git/index.lock", "");
        auto status = list_repo_status(repo.path());
        ASSERT_TRUE(status) << status.error().to_string();
        EXPECT_TRUE(status->empty());
        EXPECT_EQ(index_time(), before);
        // Holds in both passes: a lock somebody else holds is neither waited for nor removed, and
        // without one none is left behind.
        EXPECT_EQ(repo.exists(".git/index.lock"), someone_holds_the_lock);
        repo.remove(".git/index.lock");
    }
}

TEST(Status, ClassificationTables)
{
    struct Case {
        unsigned bits;
        StagingState staging;
        ChangeKind kind;
    };
    // The combined rows fix which bit wins: a conflict outranks a modification, an addition in the
    // index outranks a later edit, and a deletion in the working tree outranks a staged edit. Bits
    // from both sides give PartiallyStaged.
    const Case cases[] = {
        { GIT_STATUS_CONFLICTED | GIT_STATUS_INDEX_MODIFIED, StagingState::Staged, ChangeKind::Conflicted },
        { GIT_STATUS_WT_NEW, StagingState::Unstaged, ChangeKind::Untracked },
        { GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_MODIFIED, StagingState::PartiallyStaged, ChangeKind::Added },
        { GIT_STATUS_INDEX_MODIFIED | GIT_STATUS_WT_DELETED, StagingState::PartiallyStaged, ChangeKind::Deleted },
        { GIT_STATUS_WT_RENAMED, StagingState::Unstaged, ChangeKind::Renamed },
        { GIT_STATUS_INDEX_TYPECHANGE, StagingState::Staged, ChangeKind::TypeChanged },
        { GIT_STATUS_WT_MODIFIED, StagingState::Unstaged, ChangeKind::Modified },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(staging_state_of(c.bits), c.staging) << c.bits;
        EXPECT_EQ(change_kind_of(c.bits), c.kind) << c.bits;
    }
}

TEST(Status, ListsWhatTheGitProgramListsWhateverChangedWhere)
{
    // Each case changes a committed tree; the limited scan must still list every row.
    struct Case {
        std::string name;
        std::function<void(const git_test::ScratchRepo&)> change;
    };
    test_support::ScratchDir outside;
    const Case cases[] = {
        { "nothing", [](auto&) {} },
        { "touched, not changed",
            [](auto& repo) {
                // Stat data now differs while the content does not, so the file becomes a
                // candidate but must yield no row.
                std::filesystem::last_write_time(
                    repo.file_path("a/one.txt"), std::filesystem::file_time_type::clock::now() + std::chrono::hours(2));
            } },
        { "edits, deletions and new files in old and new folders",
            [](auto& repo) {
                repo.write("a/one.txt", "edited\n");
                repo.remove("b/c/three.txt");
                repo.write("a/new.txt", "new\n");
                repo.write("fresh/deep/x.txt", "x\n");
            } },
        { "a tracked folder moved away and linked back",
            [&](auto& repo) {
                // The moved files keep their content and times, so a stat of "a/one.txt" through
                // the link would still find them unchanged. Git does not follow the link, and
                // neither may the scan.
                std::filesystem::rename(repo.file_path("a"), outside.string() + "/a");
                std::filesystem::create_symlink(outside.string() + "/a", repo.file_path("a"));
            } },
        { "a tracked folder deleted and another replaced by a file",
            [](auto& repo) {
                std::filesystem::remove_all(repo.file_path("b"));
                std::filesystem::remove_all(repo.file_path("a"));
                repo.write("a", "now a file\n");
            } },
        { "a tracked file replaced by a folder",
            [](auto& repo) {
                repo.remove("top.txt");
                repo.write("top.txt/inner.txt", "inner\n");
            } },
        { "staged edits, additions and deletions",
            [](auto& repo) {
                repo.write("b/c/three.txt", "staged\n");
                repo.write("staged/new.txt", "staged\n");
                repo.git({ "add", "b/c/three.txt", "staged/new.txt" });
                repo.git({ "rm", "-q", "top.txt" });
                repo.write("b/c/three.txt", "and edited again\n");
            } },
        { "ignored files beside tracked ones",
            [](auto& repo) {
                // The ignore file is itself new and untracked, so it gets a row while the files it
                // hides do not.
                repo.write(".gitignore", "build/\n*.o\n");
                repo.write("a/build/out.bin", "o\n");
                repo.write("a/x.o", "o\n");
            } },
        { "names that read like patterns",
            [](auto& repo) {
                repo.write("!bang.txt", "1\n");
                repo.write("#hash/x.txt", "2\n");
                repo.write("a/ends in a space ", "3\n");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository for each case, so that one case's changes cannot leak into the next.
        git_test::ScratchRepo repo;
        repo.write("a/one.txt", "one\n");
        repo.write("a/two.txt", "two\n");
        repo.write("b/c/three.txt", "three\n");
        repo.write("top.txt", "top\n");
        repo.commit_all("base");
        c.change(repo);
        auto ours = list_repo_status(repo.path());
        ASSERT_TRUE(ours) << ours.error().to_string();
        EXPECT_EQ(*ours, git_program_status(repo));
        std::filesystem::remove_all(outside.string() + "/a");
    }

    // Before the first commit HEAD names no tree, so the staged file has to be listed as new with
    // nothing to compare against.
    git_test::ScratchRepo unborn;
    unborn.write("staged.txt", "s\n");
    unborn.git({ "add", "staged.txt" });
    unborn.write("untracked.txt", "u\n");
    EXPECT_EQ(list_repo_status(unborn.path()).value(), git_program_status(unborn));
}

TEST(Status, AFolderTooLargeForOneWorkerIsComparedWhole)
{
    // Names of equal length keep index order numeric: changes at both ends of every part.
    auto name = [](int i) { return "big/" + std::to_string(1000 + i) + ".txt"; };
    git_test::ScratchRepo repo;
    for (int i = 0; i < 600; ++i)
        repo.write(name(i), std::to_string(i) + "\n");
    repo.commit_all("base");
    for (int i : { 0, 511, 512, 599 })
        repo.write(name(i), "edited\n");
    repo.remove(name(300));
    repo.write("big/new.txt", "new\n");
    auto ours = list_repo_status(repo.path());
    ASSERT_TRUE(ours) << ours.error().to_string();
    // Four edits, one deletion and one new file. The fixed count guards against both lists being
    // short in the same way.
    EXPECT_EQ(ours->size(), 6u);
    EXPECT_EQ(*ours, git_program_status(repo));
}

// A status read on the only thread of its pool, or on one of two, lists what the git
// program lists: the scan shares its folders with the pool's threads and never waits for
// the pool to start one.
TEST(Status, ReadOnAThreadOfASmallPoolAgreesWithTheGitProgram)
{
    git_test::ScratchRepo repo;
    for (int i = 0; i < 2000; ++i)
        repo.write("dir" + std::to_string(i % 8) + "/file" + std::to_string(i) + ".txt", "same\n");
    repo.commit_all("base");
    repo.write("dir3/file3.txt", "edited\n");
    repo.remove("dir6/file6.txt");
    repo.write("dir5/new.txt", "new\n");
    const auto expected = git_program_status(repo);
    for (const std::size_t threads : { 1, 2 }) {
        SCOPED_TRACE(threads);
        platform::ThreadPool pool(threads);
        const platform::UsePartsPool use(platform::PartsPool::Blocking, pool);
        std::promise<Result<std::vector<RepoStatusEntry>>> listed;
        // The status itself occupies a pool thread. With one thread no other is free, so a scan
        // that waited for a queued part to start would hang at `get()` below instead of failing a
        // comparison.
        pool.post([&] { listed.set_value(list_repo_status(repo.path())); });
        const auto rows = listed.get_future().get();
        ASSERT_TRUE(rows) << rows.error().to_string();
        EXPECT_EQ(*rows, expected);
    }
}

TEST(Status, ScanNamesOnlyThePathsThatMayHaveChanged)
{
    git_test::ScratchRepo repo;
    for (int i = 0; i < 50; ++i)
        repo.write("dir" + std::to_string(i % 5) + "/file" + std::to_string(i) + ".txt", "same\n");
    repo.commit_all("base");
    repo.write("dir1/file1.txt", "edited\n");
    repo.write("dir2/new.txt", "new\n");
    repo.write("fresh/x.txt", "x\n");

    // Opens the repository and reads the index anew on each call, because `git add` rewrites the
    // index between the two. The result holds its own strings and positions, so it may outlive
    // both.
    auto candidates_of = [&] {
        auto opened = git::open_repository(repo.path());
        auto index = git::IndexFile::read(repo.file_path(".git/index"));
        return find_status_candidates(opened->get(), *index, index->modified());
    };
    auto unstaged = candidates_of();
    ASSERT_TRUE(unstaged);
    // "edited\n" is 7 bytes against the 5 of "same\n", so the size alone gives the edit away,
    // however close the timestamps are. A folder without tracked files is named as a whole,
    // "fresh", while a new file in a tracked folder is named itself.
    EXPECT_EQ(unstaged->paths, (std::vector<std::string> { "dir1/file1.txt", "dir2/new.txt", "fresh" }));
    EXPECT_EQ(unstaged->entries.size(), 1u) << "only the edited file's entry is handed to libgit2";
    EXPECT_FALSE(unstaged->staged);

    repo.git({ "add", "dir1/file1.txt" });
    auto staged = candidates_of();
    ASSERT_TRUE(staged);
    // The paths stay the same although the reason changed: file1 now matches the index but differs
    // from HEAD, which is what sets `staged`.
    EXPECT_EQ(staged->paths, (std::vector<std::string> { "dir1/file1.txt", "dir2/new.txt", "fresh" }));
    EXPECT_TRUE(staged->staged);
}

TEST(Status, ScanWalksAHeadTreeAHundredThousandFoldersDeep)
{
    git_test::ScratchRepo repo;
    repo.write("x.txt", "x\n");
    repo.git({ "add", "x.txt" });
    // In HEAD and not in the index: a staged deletion.
    const std::string deep = git_test::commit_deep_file(repo, 100'000, "f.txt");
    auto opened = git::open_repository(repo.path());
    auto index = git::IndexFile::read(repo.file_path(".git/index"));
    ASSERT_TRUE(opened && index);
    auto candidates = find_status_candidates(opened->get(), *index, index->modified());
    ASSERT_TRUE(candidates);
    EXPECT_EQ(candidates->paths, (std::vector<std::string> { deep, "x.txt" }));
    EXPECT_TRUE(candidates->staged);
}

namespace {

// What a watch of the status follows: every folder of the working tree but `.git` and
// ignored ones holding no tracked file, and the git folders; none past the bound.
TEST(StatusSources, NameTheFoldersAStatusComesFrom)
{
    git_test::ScratchRepo repo;
    repo.write(".gitignore", "build/\nnode_modules/\n");
    repo.write("src/lib/a.txt", "a\n");
    repo.write("build/out/b.o", "b\n");
    repo.write("build/kept/c.txt", "c\n");
    repo.write("node_modules/pkg/d.js", "d\n");
    repo.write("empty/.keep", "");
    repo.git({ "add", ".gitignore", "src", "empty" });
    // Forced past the ignore rule, which makes "build" an ignored folder with a tracked file. The
    // search for "build/" lands on "build/kept/c.txt", so the folder stays; the search for
    // "build/out/" lands on "empty/.keep", which lacks that prefix, so it is dropped.
    repo.git({ "add", "-f", "build/kept/c.txt" });
    repo.commit_all("base");
    // The slash in the branch name creates the folder "refs/heads/topic", which shows that folders
    // below `refs` are followed too.
    repo.git({ "branch", "topic/one" });
    // A nested repository: "vendor" has to be listed, but nothing from its ".git" down.
    std::filesystem::create_directories(repo.file_path("vendor/.git/objects"));

    git::RepositoryLease lease = git::lease_worktree_repository(repo.path()).value();
    const auto sources = status_sources(lease.get());
    ASSERT_TRUE(sources);
    auto relative = [&](std::vector<std::string> paths, const std::string& root) {
        for (std::string& path : paths)
            path = path == root ? "." : path.substr(root.size() + 1);
        // The walk takes folders from a stack in whatever order the directory returns them, so
        // only the sorted lists can be compared.
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(relative(sources->work_tree, repo.path()),
        (std::vector<std::string> { ".", "build", "build/kept", "empty", "src", "src/lib", "vendor" }));
    const std::vector<std::string> git = relative(sources->git, repo.path() + "/.git");
    for (const char* folder : { ".", "refs", "refs/heads", "refs/heads/topic", "refs/tags" })
        EXPECT_NE(std::find(git.begin(), git.end(), folder), git.end()) << folder;
    EXPECT_EQ(std::find(git.begin(), git.end(), "objects"), git.end());

    // The working tree alone has seven folders, so the walk gives up at the sixth, before any git
    // folder is counted.
    EXPECT_FALSE(status_sources(lease.get(), 5)) << "more folders than the bound";
}

} // namespace
