/*
 * Holds the index reader to what the git program says. Real git commands build scratch
 * repositories, the index bytes are read back, and entries, lookups and cache-tree ids must match
 * what `git ls-files` and `git rev-parse` print. Further tests offer paths that are not regular
 * files and damaged copies of a good index, and tell damage that refuses the file from damage that
 * only loses the cache tree.
 */
#include "git/index_file.h"

#include "tests/support/fifo_trap.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using git::CacheTreeNode;
using git::IndexFile;

namespace {

std::string index_bytes(const git_test::ScratchRepo& repo)
{
    std::ifstream in(repo.file_path(".git/index"), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string id_text(const git_oid& id)
{
    char text[GIT_OID_HEXSZ + 1];
    return git_oid_tostr(text, sizeof text, &id);
}

std::string rev(const git_test::ScratchRepo& repo, const std::string& name)
{
    return git_test::trim(repo.git({ "rev-parse", name }));
}

// `git ls-files -s -z` as we print our entries: "mode id stage\tpath", one per entry.
std::string listing(const IndexFile& file)
{
    std::string out;
    for (size_t i = 0; i < file.size(); ++i) {
        git_index_entry entry = file.entry(i);
        out += fmt::format("{:o} {} {}\t{}", entry.mode, id_text(entry.id), GIT_INDEX_ENTRY_STAGE(&entry), entry.path);
        // `-z` ends each entry with a NUL and leaves paths unquoted, so even a name that is not
        // UTF-8 compares byte for byte.
        out += '\0';
    }
    return out;
}

} // namespace

TEST(IndexFile, ReadsWhatGitWroteInEveryVersion)
{
    git_test::ScratchRepo repo;
    repo.write("a/b/deep.txt", "1\n");
    repo.write("a/one.txt", "2\n");
    repo.write("a.txt", "3\n");
    repo.write(std::string(200, 'n') + "/" + std::string(200, 'm') + ".txt", "long\n");
    repo.write("latin-\xe9.txt", "4\n");
    repo.commit_all("base");
    // A conflict leaves three stages of one path.
    repo.merge_conflicting("a.txt", "theirs\n", "ours\n", "other");

    for (std::string version : { "2", "3", "4" }) {
        SCOPED_TRACE(version);
        repo.git({ "update-index", "--index-version", version });
        auto file = IndexFile::parse(index_bytes(repo));
        ASSERT_TRUE(file);
        EXPECT_EQ(listing(*file), repo.git({ "ls-files", "-s", "-z" }));
        EXPECT_TRUE(file->contains("a/one.txt"));
        EXPECT_FALSE(file->contains("a"));
        // '.' (0x2E) sorts before '/' (0x2F), so the stages of a.txt come ahead of the folder and
        // the first entry at or after "a/" is a/b/deep.txt.
        EXPECT_EQ(file->path(file->lower_bound("a/")), "a/b/deep.txt");

        // From disk as well, also grown past a few MiB by an optional extension: large
        // files take another way into memory, which must survive moves.
        std::string padded = index_bytes(repo);
        const uint32_t pad = 3u << 20;
        std::string extension = "ZPAD";
        for (int shift : { 24, 16, 8, 0 })
            extension += static_cast<char>((pad >> shift) & 0xFF);
        // Extensions sit between the entries and the trailing checksum, so the padding goes in
        // ahead of the last GIT_OID_RAWSZ bytes. The capital first letter of its name marks it as
        // one a reader may skip.
        padded.insert(padded.size() - GIT_OID_RAWSZ, extension + std::string(pad, 'x'));
        std::string padded_path = repo.file_path("padded-index");
        std::ofstream(padded_path, std::ios::binary) << padded;
        for (const std::string& path : { repo.file_path(".git/index"), padded_path }) {
            std::optional<IndexFile> read = IndexFile::read(path);
            ASSERT_TRUE(read) << path;
            IndexFile moved = std::move(*read);
            // The emplace destroys the moved-from reader before building the new one, so a view
            // still pointing into the first object could show in the listing below.
            read.emplace(std::move(moved));
            EXPECT_EQ(listing(*read), listing(*file)) << path;
        }
    }
}

TEST(IndexFile, CacheTreeNamesTheTreesGitRecorded)
{
    git_test::ScratchRepo repo;
    repo.write("a/b/deep.txt", "1\n");
    repo.write("a/one.txt", "2\n");
    repo.write("z.txt", "3\n");
    repo.commit_all("base");
    for (std::string version : { "2", "4" }) {
        SCOPED_TRACE(version);
        repo.git({ "update-index", "--index-version", version });
        auto file = IndexFile::parse(index_bytes(repo));
        ASSERT_TRUE(file && file->cache_tree());
        const CacheTreeNode& root = *file->cache_tree();
        EXPECT_EQ(root.entry_count, 3);
        EXPECT_EQ(id_text(root.id), rev(repo, "HEAD^{tree}"));
        ASSERT_NE(root.child("a"), nullptr);
        EXPECT_EQ(root.child("a")->entry_count, 2);
        EXPECT_EQ(id_text(root.child("a")->child("b")->id), rev(repo, "HEAD:a/b"));
        EXPECT_EQ(root.child("z.txt"), nullptr);
    }

    // Staging a change invalidates the folders above it and nothing else.
    repo.write("a/one.txt", "staged\n");
    repo.git({ "add", "a/one.txt" });
    auto file = IndexFile::parse(index_bytes(repo));
    ASSERT_TRUE(file && file->cache_tree());
    EXPECT_FALSE(file->cache_tree()->valid());
    EXPECT_FALSE(file->cache_tree()->child("a")->valid());
    // Invalid nodes still lead to their children: a/b is reached through two of them and keeps the
    // id of its unchanged tree.
    EXPECT_EQ(id_text(file->cache_tree()->child("a")->child("b")->id), rev(repo, "HEAD:a/b"));
}

// Nothing but a regular file is read, and a FIFO in its place is never opened: the read
// would wait for a writer for ever.
TEST(IndexFile, OnlyARegularFileIsRead)
{
    test_support::ScratchDir dir;
    test_support::FifoTrap fifo((dir / "index").string());
    std::filesystem::create_directory(dir / "folder");
    for (const std::string& path : { fifo.path(), (dir / "folder").string(), (dir / "missing").string() })
        EXPECT_FALSE(IndexFile::read(path, 1 << 20)) << path;
    EXPECT_EQ(fifo.readers(), 0);
}

TEST(IndexFile, DamageIsRefusedOrCostsOnlyTheCacheTree)
{
    git_test::ScratchRepo repo;
    repo.write("a/one.txt", "1\n");
    repo.write("b.txt", "2\n");
    repo.commit_all("base");
    const std::string good = index_bytes(repo);
    ASSERT_TRUE(IndexFile::parse(good));
    const size_t tree = good.find("TREE");
    ASSERT_NE(tree, std::string::npos);
    // Overwrites bytes in a copy without changing its length, so offsets found in `good` stay
    // right. The header holds the signature at 0, the version at 4 and the entry count at 8.
    auto changed = [&](size_t at, std::string_view bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };

    // The header takes 12 bytes and an entry's fixed fields 62, so a cut at 60 ends inside the
    // first entry. Renaming b.txt to a.txt breaks the order because a.txt sorts before a/one.txt.
    // A lowercase first letter, as in `link`, marks an extension a reader must understand or else
    // refuse the file.
    const std::pair<std::string, std::string> refused[] = {
        { "empty", "" },
        { "header only", good.substr(0, 12) },
        { "cut inside the entries", good.substr(0, 60) },
        { "another signature", changed(0, "DIRX") },
        { "version 5", changed(4, std::string("\0\0\0\5", 4)) },
        { "a billion entries", changed(8, std::string("\x40\0\0\0", 4)) },
        { "entries out of order", changed(good.find("b.txt"), "a.txt") },
        { "an extension longer than the file", changed(tree + 4, "\x7f\xff\xff\xff") },
        { "a split index", changed(tree, "link") },
    };
    for (const auto& [name, bytes] : refused)
        EXPECT_FALSE(IndexFile::parse(bytes)) << name;

    // A damaged cache tree only means that folders cannot be skipped.
    std::string deep;
    // Each piece is one node: name `d`, a NUL, -1 entries (invalid, so no id follows) and one
    // subtree, which is the next piece. The length is given because a plain literal would end at
    // the NUL.
    for (int i = 0; i < 5000; ++i)
        deep += std::string("d\0-1 1\n", 7);
    std::string nested = good.substr(0, tree + 4);
    // 5000 pieces of 7 bytes make 35000, or 0x88B8, so the size is written as 00 00 88 B8.
    for (int shift : { 24, 16, 8, 0 })
        nested += static_cast<char>(deep.size() >> shift);
    nested += deep + std::string(GIT_OID_RAWSZ, '\0');
    const std::pair<std::string, std::string> without_tree[] = {
        { "a huge subtree count", changed(tree + 8, std::string(1, '\0') + "2 99999999\n") },
        { "folders nested deeper than any tree", nested },
    };
    for (const auto& [name, bytes] : without_tree) {
        auto file = IndexFile::parse(bytes);
        ASSERT_TRUE(file) << name;
        EXPECT_FALSE(file->cache_tree()) << name;
    }
}
