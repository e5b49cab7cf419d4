#include "git/quote.h"
#include "git/staging.h"
#include "git/status.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace git::status;
namespace fs = std::filesystem;

namespace {

std::string porcelain(const git_test::ScratchRepo& repo)
{
    return repo.git({ "status", "--porcelain", "--untracked-files=all" });
}

} // namespace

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
    ASSERT_TRUE(stage_file(repo.path(), "gone.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "new.txt"));
    ASSERT_TRUE(stage_file(repo.path(), "never-existed.txt")) << "a path in neither place is fine";
    EXPECT_EQ(porcelain(repo), "D  gone.txt\nM  kept.txt\nA  new.txt\n");

    ASSERT_TRUE(unstage_file(repo.path(), "kept.txt"));
    ASSERT_TRUE(unstage_file(repo.path(), "new.txt"));
    EXPECT_EQ(porcelain(repo), "D  gone.txt\n M kept.txt\n?? new.txt\n");
    EXPECT_EQ(repo.read("kept.txt"), "2\n") << "unstaging leaves the working tree alone";

    ASSERT_TRUE(stage_all(repo.path()));
    EXPECT_EQ(porcelain(repo), "D  gone.txt\nM  kept.txt\nA  new.txt\n");
    ASSERT_TRUE(unstage_all(repo.path()));
    EXPECT_EQ(porcelain(repo), " D gone.txt\n M kept.txt\n?? new.txt\n");
}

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

TEST(Staging, WithoutCommitsUnstagingEmptiesTheIndexEntry)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.git({ "add", "a.txt" });
    ASSERT_TRUE(unstage_file(repo.path(), "a.txt"));
    EXPECT_EQ(porcelain(repo), "?? a.txt\n");
}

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
    repo.git({ "reset", "-q", "--hard" });

    repo.write("a*", "edited\n");
    repo.git({ "add", "a*" });
    repo.write("ab", "edited\n");
    ASSERT_TRUE(restore_file(repo.path(), "a*"));
    EXPECT_EQ(repo.read("a*"), "head\n");
    EXPECT_EQ(repo.read("ab"), "edited\n");
    EXPECT_EQ(porcelain(repo), " M ab\n");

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
    EXPECT_EQ(missing.error().chain().front(), "metadata " + git::quote(repo.file_path("missing.txt")));
}

TEST(DeleteUntrackedFile, RefusesPathsThatLeaveTheRepository)
{
    git_test::ScratchRepo repo;
    test_support::ScratchDir outside;
    repo.write("keep.txt", "x");
    std::string victim = outside.string() + "/victim.txt";
    {
        std::ofstream(victim) << "x";
    }
    fs::create_symlink(outside.string(), repo.file_path("linked"));
    std::string relative_escape = "../" + fs::path(outside.string()).filename().string() + "/victim.txt";

    for (std::string path : { relative_escape, victim, std::string("linked/victim.txt"), std::string(""),
             std::string("."), std::string(".git"), std::string("sub/../.git/HEAD") }) {
        EXPECT_FALSE(delete_untracked_file(repo.path(), path)) << path;
    }
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(repo.exists(".git/HEAD"));
    EXPECT_TRUE(repo.exists("keep.txt"));
}

TEST(HeadFiles, ListsEveryFileInComponentOrderWithoutSubmodules)
{
    git_test::ScratchRepo repo;
    EXPECT_EQ(list_repo_head_files(repo.path()).value(), std::vector<std::string> {});
    repo.write("a.txt", "1");
    repo.write("a/b/c.txt", "2");
    repo.write("z.sh", "3");
    repo.git({ "add", "." });
    // A submodule is a commit entry in the tree, not a file.
    repo.git({ "update-index", "--add", "--cacheinfo", "160000,1111111111111111111111111111111111111111,sub" });
    repo.git({ "commit", "-qm", "base" });
    EXPECT_EQ(list_repo_head_files(repo.path()).value(), (std::vector<std::string> { "a/b/c.txt", "a.txt", "z.sh" }));
}
