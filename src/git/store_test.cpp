/*
 * Checks GitStore and the HEAD content search against scratch repositories, and
 * git::find_global_config_path against libgit2's own lookup. The store test takes one file through
 * write, add and commit and compares both bases along the way; the search tests commit known bytes
 * and compare the returned sets of paths. The config test changes process-wide state, HOME and
 * libgit2's global search path, for each case and sets both back to the first home when it ends.
 */
#include "git/global_config.h"
#include "git/store.h"

#include "tests/support/git/scratch_repo.h"

#include <git2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace git::store;

TEST(GitStore, BasesFollowTheFileThroughAddAndCommit)
{
    git_test::ScratchRepo repo;
    GitStore store(repo.path());
    repo.write("f.txt", "v1\n");
    EXPECT_EQ(store.load_bases("f.txt").value(), (GitFileBases { std::nullopt, std::nullopt }))
        << "unborn and untracked";
    // Staging fills only the index side. HEAD still has no commit, so its base stays absent, which
    // is distinct from an empty string.
    repo.git({ "add", "f.txt" });
    EXPECT_EQ(store.load_bases("f.txt").value(), (GitFileBases { std::nullopt, "v1\n" }));
    repo.commit_all("base");
    // The byte FF cannot occur in valid UTF-8. This version is staged but not committed, so HEAD
    // still gives v1 while the index gives v2.
    repo.write("f.txt", "v2 \xFF\n");
    repo.git({ "add", "f.txt" });
    // The text load turns the FF into U+FFFD, the bytes EF BF BD, so the index string has 7 bytes;
    // the binary load below keeps the original 5.
    EXPECT_EQ(store.load_bases("f.txt").value(), (GitFileBases { "v1\n", "v2 \xEF\xBF\xBD\n" }));
    EXPECT_EQ(store.load_binary_bases("f.txt").value(), (GitBinaryBases { "v1\n", "v2 \xFF\n" }));

    // Constructing a store opens nothing, so a missing repository shows up only at the first load.
    GitStore missing("/nonexistent/repo");
    EXPECT_EQ(missing.load_bases("f.txt").error().chain().front(), "open repo at \"/nonexistent/repo\"");
}

TEST(GitStore, CopiesShareOneOperationCounter)
{
    GitStore store("/any");
    GitStore copy = store;
    EXPECT_EQ(store.op_id(), 0u);
    // The increment goes through the copy and is read through the original, since both hold the
    // same shared counter. A store constructed separately for the same path starts its own at 0.
    copy.op_counter().fetch_add(1);
    EXPECT_EQ(store.op_id(), 1u);
    EXPECT_EQ(GitStore("/any").op_id(), 0u);
}

TEST(SearchRepoHeadContents, MatchesCaseInsensitivelyAcrossUnicode)
{
    git_test::ScratchRepo repo;
    const std::vector<std::string> paths = { "a.txt", "b.txt", "dir/c.txt", "not-in-head.txt" };
    EXPECT_TRUE(search_repo_head_contents(repo.path(), paths, "x").value().empty()) << "unborn HEAD";
    repo.write("a.txt", "Hello WORLD\n");
    // The E is written as \x45 because a hex escape takes in every hex digit that follows it:
    // \x9FE would be one escape.
    repo.write("b.txt", "GR\xC3\x9C\xC3\x9F\x45 aus \xC3\x84gypten\n");
    repo.write("dir/c.txt", "nothing here\n");
    repo.commit_all("base");
    // Written after the commit, so only the working tree has it. The empty query below, which
    // matches every listed file in HEAD, must leave it out.
    repo.write("not-in-head.txt", "hello\n");

    using Set = std::unordered_set<std::string>;
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "hello world").value(), Set { "a.txt" });
    // The query's C3 A4 and the file's C3 84 are the two cases of one letter and meet as C3 A4.
    // The needle is not ASCII, so the file is decoded and lower-cased in full.
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "\xC3\xA4GYPTEN").value(), Set { "b.txt" });
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "").value(), (Set { "a.txt", "b.txt", "dir/c.txt" }));
    EXPECT_FALSE(search_repo_head_contents("/nonexistent/repo", paths, "x"));
}

TEST(SearchRepoHeadContents, AsciiQueriesStillFoldNonAsciiTextAndLongListsAreSplit)
{
    git_test::ScratchRepo repo;
    repo.write("kelvin.txt", "20 \xE2\x84\xAA\n"); // KELVIN SIGN lower-cases to "k"
    repo.write("plain.txt", "Twenty K\n");
    repo.write("deep/z.txt", "no match\n");
    repo.commit_all("base");
    using Set = std::unordered_set<std::string>;
    std::vector<std::string> paths = { "kelvin.txt", "plain.txt", "deep/z.txt" };
    // The needle is ASCII but kelvin.txt is not, so that file is lower-cased as Unicode and reads
    // "20 k". Folding only ASCII bytes would miss it.
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "20 k").value(), Set { "kelvin.txt" });
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "TWENTY k").value(), Set { "plain.txt" });
    // Enough paths to be read in slices on several threads; the matches come from all.
    for (int i = 0; i < 20'000; ++i)
        paths.push_back("missing/" + std::to_string(i));
    // A second listing of plain.txt, behind 20,000 paths in a folder that HEAD lacks. The result
    // is a set, so the duplicate adds nothing.
    paths.push_back("plain.txt");
    EXPECT_EQ(search_repo_head_contents(repo.path(), paths, "k").value(), (Set { "kelvin.txt", "plain.txt" }));
}

// Found without libgit2, where libgit2 finds it: its search path set to the same HOME
// gives the same answer, for a file or anything else at the path, a missing one, a
// trailing slash and a list of folders.
TEST(GlobalConfig, FoundWhereLibgit2FindsIt)
{
    git_test::isolate_git_environment();
    // Copied into a string at once, because the setenv calls below may invalidate the storage
    // getenv points to.
    const std::string home = std::getenv("HOME");
    const std::string other = home + "/other";
    std::filesystem::create_directories(other);
    auto libgit2_answer = [](const std::string& search_path) -> std::optional<std::string> {
        git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, search_path.c_str());
        git_buf found = GIT_BUF_INIT;
        if (git_config_find_global(&found) != 0)
            return std::nullopt;
        // The buffer belongs to libgit2, so the path is copied out before the buffer is disposed
        // of.
        std::string path(found.ptr, found.size);
        git_buf_dispose(&found);
        return path;
    };
    struct Case {
        const char* name;
        std::string search_path;
        std::vector<std::string> create; // under HOME; a trailing slash makes a folder
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "none yet", home, {}, std::nullopt },
        { "a file", home, { ".gitconfig" }, home + "/.gitconfig" },
        { "trailing slash", home + "/", { ".gitconfig" }, home + "/.gitconfig" },
        { "a folder counts too", home, { ".gitconfig/" }, home + "/.gitconfig" },
        { "second folder of a list", home + "/missing:" + other, { "other/.gitconfig" }, other + "/.gitconfig" },
        { "first folder of a list wins", home + ":" + other, { ".gitconfig", "other/.gitconfig" },
            home + "/.gitconfig" },
    };
    for (const Case& c : cases) {
        // Each case starts with no config in either place. remove_all also clears the folder that
        // one case creates under that name.
        std::filesystem::remove_all(home + "/.gitconfig");
        std::filesystem::remove_all(other + "/.gitconfig");
        for (const std::string& created : c.create) {
            const std::string path = home + "/" + created;
            if (path.ends_with('/'))
                std::filesystem::create_directories(path);
            else
                std::ofstream(path) << "[user]\n\tname = Someone\n";
        }
        ::setenv("HOME", c.search_path.c_str(), 1);
        // The fixed expectation catches both lookups being wrong in the same way; the comparison
        // after it catches them differing.
        EXPECT_EQ(git::find_global_config_path(), c.expected) << c.name;
        EXPECT_EQ(git::find_global_config_path(), libgit2_answer(c.search_path)) << c.name;
    }
    ::setenv("HOME", home.c_str(), 1);
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, home.c_str());
    std::filesystem::remove_all(home + "/.gitconfig");
}
