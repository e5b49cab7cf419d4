/*
 * Runs the staging calls on scratch repositories and compares the outcome with what the git
 * program reports, with file contents, or with both. Most tests commit a base, edit the working
 * tree, make the call and then check index and disk separately, since a call may be right in one
 * and wrong in the other. The deletion tests look at the disk and at error text instead, and the
 * HEAD listing tests compare whole path lists. Much of the rest guards exactness: odd names,
 * patterns, folders, links and a locked index must not make a call act on a neighbouring file.
 */
#include "git/quote.h"
#include "git/staging.h"
#include "git/status.h"
#include "git/store.h"

#include "tests/support/fifo_trap.h"
#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace git::status;
namespace fs = std::filesystem;

namespace {

// In each line the first column compares the index with HEAD and the second the working tree with
// the index, so "M " is staged and " M" is not. The `all` option names the files inside untracked
// folders one by one.
std::string porcelain(const git_test::ScratchRepo& repo)
{
    return repo.git({ "status", "--porcelain", "--untracked-files=all" });
}

} // namespace

// Covers the three kinds of change (edit, deletion, addition) in one repository; each step starts
// from the state the last one left.
TEST(Staging, StageAndUnstageFilesAgreeWithTheGitProgram)
{
    git_test::ScratchRepo repo;
    repo.write("kept.txt", "1\n");
    repo.write("gone.txt", "1\n");
    repo.commit_all("base");
    repo.write("kept.txt", "2\n");
    repo.remove("gone.txt");
    repo.write("new.txt", "n\n");

    ASSERT_TRUE(stage_file(repo.path(), "kept.txt"));
    // The file is off the disk, so stage_file takes its removal branch and drops the index entry.
    ASSERT_TRUE(stage_file(repo.path(), "gone.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "new.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "never-existed.txt")) << "a path in neither place is fine";
    EXPECT_EQ(porcelain(repo), "D  gone.txt\nM  kept.txt\nA  new.txt\n");

    ASSERT_TRUE(unstage_file(repo.path(), "kept.txt"));
    ASSERT_TRUE(unstage_file(repo.path(), "new.txt"));
    // gone.txt was not unstaged and keeps its staged deletion. HEAD lacks new.txt, so unstaging
    // removes its entry and it becomes untracked.
    EXPECT_EQ(porcelain(repo), "D  gone.txt\n M kept.txt\n?? new.txt\n");
    EXPECT_EQ(repo.read("kept.txt"), "2\n") << "unstaging leaves the working tree alone";

    ASSERT_TRUE(stage_all(repo.path()));
    EXPECT_EQ(porcelain(repo), "D  gone.txt\nM  kept.txt\nA  new.txt\n");
    ASSERT_TRUE(unstage_all(repo.path()));
    // The deletion moves to the second column: the index has its entry back, but the file is still
    // off the disk.
    EXPECT_EQ(porcelain(repo), " D gone.txt\n M kept.txt\n?? new.txt\n");
}

// A FIFO in place of a file is not there, as the status shows it: staging stages the
// deletion and never opens it, which would wait for a writer for ever.
TEST(Staging, AFifoInPlaceOfAFileStagesItsDeletionWithoutOpeningIt)
{
    git_test::ScratchRepo repo;
    repo.write("w.txt", "one\n");
    repo.commit_all("base");
    repo.remove("w.txt");
    test_support::FifoTrap fifo(repo.file_path("w.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "w.txt"));
    EXPECT_EQ(fifo.readers(), 0);
    EXPECT_EQ(porcelain(repo), "D  w.txt\n");
}

// a.txt is unchanged and must give no line; the deleted folder shows up as the file the index held
// in it.
TEST(Staging, StageAllStagesDeletionsToo)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("dir/b.txt", "b\n");
    repo.commit_all("base");
    repo.remove("dir");
    ASSERT_TRUE(stage_all(repo.path()));
    EXPECT_EQ(porcelain(repo), "D  dir/b.txt\n");
}

// Without a HEAD tree there is no entry to go back to, so the index entry is removed while the
// file stays on disk as untracked.
TEST(Staging, WithoutCommitsUnstagingEmptiesTheIndexEntry)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.git({ "add", "a.txt" });
    ASSERT_TRUE(unstage_file(repo.path(), "a.txt"));
    EXPECT_EQ(porcelain(repo), "?? a.txt\n");
}

// Read as a pattern, "a*" would match "ab" as well, so any change to "ab" shows that the path was
// not taken literally.
TEST(Staging, UnstageAndRestoreTouchOnlyTheExactPath)
{
    git_test::ScratchRepo repo;
    repo.write("a*", "head\n");
    repo.write("ab", "head\n");
    repo.commit_all("base");
    repo.write("a*", "staged\n");
    repo.write("ab", "staged\n");
    repo.git({ "add", "." });
    ASSERT_TRUE(unstage_file(repo.path(), "a*"));
    EXPECT_EQ(porcelain(repo), " M a*\nM  ab\n");
    // Brings index and files back to HEAD, so the restore half does not depend on the unstage
    // half.
    repo.git({ "reset", "-q", "--hard" });

    repo.write("a*", "edited\n");
    // The git program does read "a*" as a pattern. "ab" is edited only after this line, otherwise
    // it would be staged here too.
    repo.git({ "add", "a*" });
    repo.write("ab", "edited\n");
    ASSERT_TRUE(restore_file(repo.path(), "a*"));
    EXPECT_EQ(repo.read("a*"), "head\n");
    EXPECT_EQ(repo.read("ab"), "edited\n");
    EXPECT_EQ(porcelain(repo), " M ab\n");

    // With no commit, restore_file takes its source from the index, so the staged text must
    // replace the later edit.
    git_test::ScratchRepo unborn;
    unborn.write("f.txt", "staged\n");
    unborn.git({ "add", "f.txt" });
    unborn.write("f.txt", "edited\n");
    ASSERT_TRUE(restore_file(unborn.path(), "f.txt"));
    EXPECT_EQ(unborn.read("f.txt"), "staged\n");
}

TEST(DeleteUntrackedFile, RemovesFilesFoldersAndLinksButNeverWhatALinkPointsAt)
{
    git_test::ScratchRepo repo;
    test_support::ScratchDir outside;
    repo.write("file.txt", "x");
    repo.write("folder/deep/f.txt", "x");
    fs::create_directories(outside.string() + "/precious");
    // lstat sees the link itself and not a folder, so deletion goes through unlink; following the
    // link would empty "precious".
    fs::create_symlink(outside.string() + "/precious", repo.file_path("link-to-dir"));

    ASSERT_TRUE(delete_untracked_file(repo.path(), "file.txt"));
    ASSERT_TRUE(delete_untracked_file(repo.path(), "folder"));
    ASSERT_TRUE(delete_untracked_file(repo.path(), "link-to-dir"));
    EXPECT_FALSE(repo.exists("file.txt"));
    EXPECT_FALSE(repo.exists("folder"));
    EXPECT_FALSE(repo.exists("link-to-dir"));
    EXPECT_TRUE(fs::exists(outside.string() + "/precious"));

    auto missing = delete_untracked_file(repo.path(), "missing.txt");
    ASSERT_FALSE(missing);
    // The path passes check_deletable and fails at lstat. The front of the chain is the outermost
    // context, with the full path quoted.
    EXPECT_EQ(missing.error().chain().front(), "metadata " + git::quote(repo.file_path("missing.txt")));
}

TEST(DeleteUntrackedFile, RefusesPathsThatLeaveTheRepository)
{
    git_test::ScratchRepo repo;
    test_support::ScratchDir outside;
    repo.write("keep.txt", "x");
    std::string victim = outside.string() + "/victim.txt";
    {
        // The temporary stream closes at the end of this statement, so the content is on disk
        // before the test goes on.
        std::ofstream(victim) << "x";
    }
    fs::create_symlink(outside.string(), repo.file_path("linked"));
    // Leads to the victim if both scratch folders share a parent. The call is refused at the ".."
    // component in any case, before the disk is looked at.
    std::string relative_escape = "../" + fs::path(outside.string()).filename().string() + "/victim.txt";

    // Each path meets a different rule or form of it: "..", a leading slash, a linked parent, an
    // empty path, the root itself, the .git folder, and ".." on the way to .git. Only
    // "linked/victim.txt" passes the checks on the text and needs its parent resolved on disk.
    for (std::string path : { relative_escape, victim, std::string("linked/victim.txt"), std::string(""),
             std::string("."), std::string(".git"), std::string("sub/../.git/HEAD") }) {
        EXPECT_FALSE(delete_untracked_file(repo.path(), path)) << path;
    }
    // A refusal that came after the deletion would still return an error, so the files themselves
    // are checked.
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(repo.exists(".git/HEAD"));
    EXPECT_TRUE(repo.exists("keep.txt"));
}

TEST(HeadFiles, ListsEveryFileInComponentOrderWithoutSubmodules)
{
    git_test::ScratchRepo repo;
    // The repository has no commit yet: an unborn HEAD gives an empty list, not an error.
    EXPECT_EQ(list_repo_head_files(repo.path()).value(), std::vector<std::string> {});
    repo.write("a.txt", "1");
    repo.write("a/b/c.txt", "2");
    repo.write("z.sh", "3");
    repo.git({ "add", "." });
    // A submodule is a commit entry in the tree, not a file.
    repo.git({ "update-index", "--add", "--cacheinfo", "160000,1111111111111111111111111111111111111111,sub" });
    repo.git({ "commit", "-qm", "base" });
    // Component order compares "a" with "a.txt" and puts the folder first. Plain byte order would
    // put "a.txt" first, because '.' sorts before '/'.
    EXPECT_EQ(list_repo_head_files(repo.path()).value(), (std::vector<std::string> { "a/b/c.txt", "a.txt", "z.sh" }));
}

// As the pull-request page takes a clone's files: listed, read and searched. Deeper than
// libgit2's own path lookup, a call per name, goes on a thread's stack.
TEST(HeadFiles, AFileTwoHundredThousandFoldersDeepIsListedReadAndSearched)
{
    git_test::ScratchRepo repo;
    const std::string deep = git_test::commit_deep_file(repo, 200'000, "f.txt");
    // collect_tree_files keeps its open trees in a vector, so this depth uses heap and not call
    // stack.
    EXPECT_EQ(list_repo_head_files(repo.path()).value(), std::vector<std::string> { deep });
    EXPECT_EQ(git::store::GitStore(repo.path()).load_bases(deep).value().head, "deep\n");
    // "DEEP" finds "deep", so the search ignores case. "gone.txt" is not in HEAD and is left out
    // without failing the search.
    EXPECT_EQ(git::store::search_repo_head_contents(repo.path(), { deep, "gone.txt" }, "DEEP").value(),
        std::unordered_set<std::string> { deep });
    EXPECT_EQ(git::store::GitStore(repo.path()).load_bases(deep + "/x").value().head, std::nullopt) << "below a file";
}

namespace {

// The NUL-separated names `git` prints for `args`, exactly as bytes.
std::vector<std::string> names(const git_test::ScratchRepo& repo, std::vector<std::string> args)
{
    // With -z git prints names raw and ends each with NUL; without it, names with special bytes
    // would come back quoted and escaped.
    args.push_back("-z");
    std::string out = repo.git(args);
    std::vector<std::string> list;
    // Counts on a NUL after the last name too. For "a\0b\0" start goes 0, 2, 4 and stops at the
    // size.
    for (size_t start = 0; start < out.size();) {
        size_t end = out.find('\0', start);
        list.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return list;
}

std::vector<std::string> staged(const git_test::ScratchRepo& repo)
{
    return names(repo, { "diff", "--cached", "--name-only" });
}

// Compares the working tree with the index, so untracked files do not appear.
std::vector<std::string> unstaged(const git_test::ScratchRepo& repo)
{
    return names(repo, { "diff", "--name-only" });
}

} // namespace

TEST(Staging, StatusStageUnstageAndRestoreActOnTheExactPathBytes)
{
    // Each name beside the file it could be mistaken for.
    struct Case {
        std::string name;
        std::string lookalike;
    };
    // The lookalikes are what a name turns into when a backslash is taken as a separator, a
    // trailing space is trimmed, the text is cut at a newline, or bytes that are not UTF-8 become
    // U+FFFD.
    const Case cases[] = {
        { "back\\slash.txt", "back/slash.txt" },
        { "ends in a space ", "ends in a space" },
        { "new\nline.txt", "new" },
        { "latin-\xe9t\xe9.txt", "latin-\xef\xbf\xbdt\xef\xbf\xbd.txt" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(git::quote(c.name));
        git_test::ScratchRepo repo;
        repo.write(c.name, "head\n");
        repo.write(c.lookalike, "head\n");
        repo.commit_all("base");
        repo.write(c.name, "edited\n");
        repo.write(c.lookalike, "edited\n");

        auto status = list_repo_status(repo.path());
        ASSERT_TRUE(status) << status.error().to_string();
        EXPECT_NE(std::find(status->begin(), status->end(),
                      RepoStatusEntry { c.name, std::nullopt, StagingState::Unstaged, ChangeKind::Modified }),
            status->end());
        // One entry for the name and one for its lookalike: neither may be lost, merged or split.
        EXPECT_EQ(status->size(), 2u);

        ASSERT_TRUE(stage_file(repo.path(), c.name));
        EXPECT_EQ(staged(repo), std::vector<std::string> { c.name });
        auto unstaging = unstage_file(repo.path(), c.name);
        ASSERT_TRUE(unstaging) << unstaging.error().to_string();
        EXPECT_EQ(staged(repo), std::vector<std::string> {});

        // Staged again so that restoring has both an index entry and a file to bring back.
        ASSERT_TRUE(stage_file(repo.path(), c.name));
        auto restored = restore_file(repo.path(), c.name);
        ASSERT_TRUE(restored) << restored.error().to_string();
        EXPECT_EQ(repo.read(c.name), "head\n");
        EXPECT_EQ(repo.read(c.lookalike), "edited\n");
        EXPECT_EQ(staged(repo), std::vector<std::string> {});
        // The lookalike's edit must survive, still unstaged, and be the only difference left.
        EXPECT_EQ(unstaged(repo), std::vector<std::string> { c.lookalike });
    }
}

TEST(Staging, PathsThatNameNoSingleFileTouchNothing)
{
    git_test::ScratchRepo repo;
    repo.write("d/x.txt", "head\n");
    repo.write("d/y.txt", "head\n");
    repo.commit_all("base");
    repo.write("d/x.txt", "edited\n");
    repo.write("d/y.txt", "edited\n");
    // x is staged and y is not, so an unwanted stage, unstage or restore of either would show in
    // the checks at the end.
    repo.git({ "add", "d/x.txt" });
    const std::vector<std::string> staged_before { "d/x.txt" };

    // All but the empty path would reach d/x.txt or the folder d if they were normalised; they
    // must be refused as they stand.
    for (std::string path : { "", "/d/x.txt", "d/", "./d/x.txt", "d//x.txt", "d/../d/x.txt" }) {
        SCOPED_TRACE(git::quote(path));
        EXPECT_FALSE(stage_file(repo.path(), path));
        EXPECT_FALSE(unstage_file(repo.path(), path));
        EXPECT_FALSE(restore_file(repo.path(), path));
    }
    auto empty = unstage_file(repo.path(), "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().to_string(), "path is empty");

    // A folder is not one of its files: restoring it is refused, not a silent success.
    (void)unstage_file(repo.path(), "d");
    // "d" is a folder on disk with no index entry of its own, which is what restore_file tests
    // for. The unstage before it may succeed or fail, but must not reset the files below.
    auto folder = restore_file(repo.path(), "d");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().to_string(), "cannot restore \"d\": it is a folder");
    EXPECT_EQ(staged(repo), staged_before);
    EXPECT_EQ(repo.read("d/x.txt"), "edited\n");
    EXPECT_EQ(repo.read("d/y.txt"), "edited\n");
}

TEST(Staging, RestoreChangesNothingWhileAnotherProcessHoldsTheIndexLock)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "head\n");
    repo.commit_all("base");
    repo.write("a.txt", "work in progress\n");
    // libgit2 refuses to write the index while this file exists. restore_file writes the index
    // before the file, so the edit below survives.
    repo.write(".git/index.lock", "");

    EXPECT_FALSE(restore_file(repo.path(), "a.txt"));
    EXPECT_EQ(repo.read("a.txt"), "work in progress\n");
    // The lock belongs to the other process, so the failed call must leave it in place.
    EXPECT_TRUE(repo.exists(".git/index.lock"));
}

TEST(Staging, NothingIsReadOrWrittenBeyondASymbolicLink)
{
    test_support::ScratchDir outside;
    {
        std::ofstream(outside.string() + "/f.txt") << "outside\n";
    }
    git_test::ScratchRepo repo;
    repo.write("dir/f.txt", "head\n");
    repo.commit_all("base");
    // A tracked link to the outside folder, and a tracked folder replaced by one.
    fs::create_symlink(outside.path(), repo.file_path("link"));
    repo.commit_all("link");
    repo.remove("dir");
    fs::create_symlink(outside.path(), repo.file_path("dir"));

    // Succeeds without adding anything: beyond a link the path counts as absent, and the index has
    // no such entry to remove.
    ASSERT_TRUE(stage_file(repo.path(), "link/f.txt"));
    // HEAD still has dir/f.txt, so writing it back would go through the link and overwrite the
    // outside file.
    EXPECT_FALSE(restore_file(repo.path(), "dir/f.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "dir/f.txt")) << "beyond the link the file is gone";

    // dir/f.txt has left the index, and the new "dir" link was never staged, so only the committed
    // link remains.
    EXPECT_EQ(names(repo, { "ls-files" }), std::vector<std::string> { "link" });
    std::ifstream in(outside.string() + "/f.txt");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "outside\n");
}
