/*
 * Runs the cache-tree parser on index files that git itself wrote in scratch repositories. One
 * test compares the recorded counts and ids with what rev-parse reports, for each index version
 * and after staging a change. The other damages a good index in chosen places and expects no tree.
 */
#include "git/index_cache_tree.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using git::CacheTreeNode;

namespace {

std::string index_bytes(const git_test::ScratchRepo& repo)
{
    std::ifstream in(repo.file_path(".git/index"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string id_text(const CacheTreeNode& node)
{
    char text[GIT_OID_HEXSZ + 1];
    return git_oid_tostr(text, sizeof text, &node.id);
}

std::string rev(const git_test::ScratchRepo& repo, const std::string& name)
{
    // Cut to the hex digits, which drops the newline after the id.
    return repo.git({ "rev-parse", name }).substr(0, GIT_OID_HEXSZ);
}

} // namespace

TEST(IndexCacheTree, ReadsTheTreesGitRecordedInEveryIndexVersion)
{
    git_test::ScratchRepo repo;
    repo.write("a/b/deep.txt", "1\n");
    repo.write("a/one.txt", "2\n");
    repo.write("z.txt", "3\n");
    repo.commit_all("base");
    for (std::string version : { "2", "3", "4" }) {
        SCOPED_TRACE(version);
        // Rewrites the same entries in another layout; version 4 takes the branch for shortened
        // paths.
        repo.git({ "update-index", "--index-version", version });
        auto root = git::parse_index_cache_tree(index_bytes(repo), 3);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->entry_count, 3);
        EXPECT_EQ(id_text(*root), rev(repo, "HEAD^{tree}"));
        ASSERT_NE(root->child("a"), nullptr);
        // Counts include nested folders: a/one.txt and a/b/deep.txt.
        EXPECT_EQ(root->child("a")->entry_count, 2);
        EXPECT_EQ(id_text(*root->child("a")->child("b")), rev(repo, "HEAD:a/b"));
        // z.txt is an entry but no folder, so it has no node.
        EXPECT_EQ(root->child("z.txt"), nullptr);
        EXPECT_FALSE(git::parse_index_cache_tree(index_bytes(repo), 4)) << "another entry count";
    }

    // Staging a change invalidates the folders above it and nothing else.
    repo.write("a/one.txt", "staged\n");
    repo.git({ "add", "a/one.txt" });
    auto root = git::parse_index_cache_tree(index_bytes(repo), 3);
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->valid());
    EXPECT_FALSE(root->child("a")->valid());
    EXPECT_EQ(id_text(*root->child("a")->child("b")), rev(repo, "HEAD:a/b"));
}

TEST(IndexCacheTree, DamagedFilesGiveNothing)
{
    git_test::ScratchRepo repo;
    repo.write("a/one.txt", "1\n");
    repo.write("b.txt", "2\n");
    repo.commit_all("base");
    const std::string good = index_bytes(repo);
    ASSERT_TRUE(git::parse_index_cache_tree(good));
    size_t tree = good.find("TREE");
    ASSERT_NE(tree, std::string::npos);

    // Overwrites in place, so the size and all other offsets stay those of the good index.
    auto changed = [&](size_t at, std::string_view bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    // Replacements holding a NUL are built with an explicit length, since a plain literal would
    // end there. In the last case two entries allow three nodes; the root uses one, so 99999999
    // subtrees exceed the two left.
    const std::pair<std::string, std::string> cases[] = {
        { "empty", "" },
        { "header only", good.substr(0, 12) },
        { "cut inside the entries", good.substr(0, 60) },
        { "cut inside the tree", good.substr(0, tree + 12) },
        { "another signature", changed(0, "DIRX") },
        { "version 5", changed(4, std::string("\0\0\0\5", 4)) },
        { "a billion entries", changed(8, std::string("\x40\0\0\0", 4)) },
        { "tree longer than the file", changed(tree + 4, "\x7f\xff\xff\xff") },
        { "a huge subtree count",
            changed(tree + 8,
                std::string("\0"
                            "2 99999999\n",
                    12)) },
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(git::parse_index_cache_tree(bytes)) << name;

    // Folders nested deeper than any tree git writes.
    std::string deep;
    // Each 7-byte record is a folder `d` without an id and with one subtree, the next record.
    for (int i = 0; i < 5000; ++i)
        deep += std::string("d\0-1 1\n", 7);
    std::string nested = good.substr(0, tree) + "TREE" + std::string(4, '\0') + deep;
    uint32_t length = static_cast<uint32_t>(deep.size());
    // Puts the payload's length big-endian over the four zeros after TREE: 5000 * 7 = 35000
    // becomes 00 00 88 b8.
    for (int i = 0; i < 4; ++i)
        nested[tree + 4 + i] = static_cast<char>(length >> (24 - 8 * i));
    // Stands where the checksum belongs; the parser sets these 20 bytes aside without comparing
    // them.
    nested += std::string(20, '\0');
    EXPECT_FALSE(git::parse_index_cache_tree(nested));
}
