/*
 * Checks the scratch git repository by running real commands in it: an empty global configuration,
 * a fixed author, a `main` branch, and a push that reaches a bare remote.
 */
#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

TEST(ScratchRepo, IsolatedFromTheMachinesConfigurationWithAFixedIdentity)
{
    git_test::ScratchRepo repo;
    EXPECT_EQ(repo.git_result({ "config", "--global", "--list" }).stdout_bytes, "");
    repo.write("dir/a.txt", "a\n");
    std::string id = repo.commit_all("first");
    // A SHA-1 commit id is 40 hex digits, with no newline.
    EXPECT_EQ(id.size(), 40u);
    EXPECT_EQ(
        repo.git({ "log", "-1", "--format=%an <%ae> %cn %s" }), "Test Author <author@example.com> Test Author first\n");
    EXPECT_EQ(repo.git({ "branch", "--show-current" }), "main\n");
}

TEST(ScratchRepo, BareRemoteOnDiskReceivesPushes)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    std::string id = repo.commit_all("first");
    const git_test::ScratchRepo& remote = repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    // `git` keeps the newline that ends the command's output, while `commit_all` returns the bare
    // id.
    EXPECT_EQ(remote.git({ "rev-parse", "main" }), id + "\n");
    EXPECT_EQ(repo.remote(), &remote);
}
