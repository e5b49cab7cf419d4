#include "git/quote.h"
#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

TEST(Repository, OpenFailureNamesTheQuotedPathOverLibgit2sMessage)
{
    test_support::ScratchDir dir;
    for (std::string path : { dir.string() + "/missing", dir.string() + "/we\"ird\\name" }) {
        auto repo = git::open_repository(path);
        ASSERT_FALSE(repo);
        const auto& chain = repo.error().chain();
        ASSERT_EQ(chain.size(), 2u);
        EXPECT_EQ(chain[0], "open repo at " + git::quote(path));
        EXPECT_FALSE(chain[1].empty());
    }
    EXPECT_NE(git::quote(dir.string() + "/we\"ird\\name").find("we\\\"ird\\\\name"), std::string::npos);
}

TEST(Repository, OpensOnlyTheGivenPathNotItsParents)
{
    git_test::ScratchRepo repo;
    repo.write("sub/file.txt", "x\n");
    EXPECT_TRUE(git::open_repository(repo.path()));
    EXPECT_FALSE(git::open_repository(repo.file_path("sub")));
}

TEST(Repository, HeadTreeIsAbsentUntilTheFirstCommit)
{
    git_test::ScratchRepo repo;
    auto opened = git::open_repository(repo.path());
    ASSERT_TRUE(opened);
    EXPECT_EQ(git::find_head_tree(opened->get()), nullptr);
    repo.write("a.txt", "a\n");
    repo.commit_all("first");
    auto reopened = git::open_repository(repo.path());
    EXPECT_NE(git::find_head_tree(reopened->get()), nullptr);
}
