/*
 * Checks the life of a scratch folder on the real file system: two are distinct, a new one is
 * empty, and its content goes with it, also after a move.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using test_support::ScratchDir;

TEST(ScratchDir, IsFreshAndEmptyAndRemovedWithItsContent)
{
    std::filesystem::path kept;
    {
        ScratchDir first;
        ScratchDir second;
        EXPECT_NE(first.path(), second.path());
        ASSERT_TRUE(std::filesystem::is_directory(first.path()));
        EXPECT_TRUE(std::filesystem::is_empty(first.path()));
        std::filesystem::create_directories(first / "nested/deeper");
        std::ofstream(first / "nested/deeper/file.txt") << "content";
        // The path is copied out because the object is gone when the check runs.
        kept = first.path();
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST(ScratchDir, AMovedFolderIsRemovedOnceByItsNewOwner)
{
    std::filesystem::path kept;
    {
        ScratchDir first;
        kept = first.path();
        ScratchDir second(std::move(first));
        EXPECT_EQ(second.path(), kept);
        EXPECT_EQ(second.string(), kept.string());
        {
            ScratchDir gone(std::move(second));
        }
        // `first` and `second` are still alive here, so the removal came from `gone`.
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}
