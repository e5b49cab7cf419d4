#include "git/ref_facts.h"

#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// The files the ref facts come from are stamped, every reference among them, and a tree of
// references too deep to walk gives no stamps (the facts are then read every time).
TEST(RefFacts, StampsTheReferenceFilesAndGivesUpOnATreeTooDeep)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.git({ "branch", "topic/one" });
    git::RepositoryLease lease = git::lease_worktree_repository(repo.path()).value();

    const auto stamps = git::branch::ref_fact_stamps(lease.get());
    ASSERT_TRUE(stamps);
    auto stamped = [&](const std::string& relative) {
        const std::string path = repo.file_path(relative);
        return std::ranges::any_of(
            *stamps, [&](const git::FileStamp& stamp) { return stamp.path == path && stamp.exists; });
    };
    for (const char* file : { ".git/HEAD", ".git/refs/heads/main", ".git/refs/heads/topic/one" })
        EXPECT_TRUE(stamped(file)) << file;
    EXPECT_EQ(git::branch::ref_fact_stamps(lease.get()), stamps) << "stamped again unchanged";

    std::string deep = repo.file_path(".git/refs/deep");
    for (int level = 0; level < 40; ++level)
        deep += "/d";
    std::filesystem::create_directories(deep);
    EXPECT_FALSE(git::branch::ref_fact_stamps(lease.get()));
}

} // namespace
