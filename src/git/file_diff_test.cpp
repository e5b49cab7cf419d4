/*
 * Runs the libgit2 diffs on scratch repositories and compares them with compute_buffer_diff on the
 * same texts, so both ways must yield equal hunks and ids. The other tests cover new files, exact
 * path matching, decoding, and the paths and file kinds that must be refused. Most set up files on
 * disk, commit or stage them, and then change the working tree, so that HEAD, index and disk
 * differ in a known way.
 */
#include "git/buffer_diff.h"
#include "git/file_diff.h"
#include "git/repository.h"
#include "git/worktree_file.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace git::diff;

namespace {

// Ids cover the ranges and lines of a hunk but not the diff kind, so equal lists mean equal hunks
// in equal order.
std::vector<std::string> ids(const FileDiff& diff)
{
    std::vector<std::string> out;
    for (const auto& hunk : diff.hunks)
        out.push_back(hunk.id);
    return out;
}

std::string lines(int from, int to, std::string_view changed_marker = "")
{
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "line " + std::to_string(i) + std::string(i == 10 ? changed_marker : "") + "\n";
    return out;
}

} // namespace

TEST(FileDiff, ThreeComparisonsMatchTheInMemoryDiffOfTheSameTexts)
{
    git_test::ScratchRepo repo;
    std::string head = lines(1, 30);
    std::string index = lines(1, 30, " staged");
    std::string work = index + "tail\n";
    repo.write("src/file.txt", head);
    repo.commit_all("base");
    repo.write("src/file.txt", index);
    repo.git({ "add", "src/file.txt" });
    // Written after the add, so this version exists only on disk.
    repo.write("src/file.txt", work);

    auto file = RepoFile::create(repo.path(), repo.file_path("src/file.txt"));
    ASSERT_TRUE(file);
    auto set = compute_file_diffs(*file);
    ASSERT_TRUE(set) << set.error().to_string();
    EXPECT_EQ(set->combined.kind, DiffKind::Combined);
    EXPECT_EQ(set->unstaged.kind, DiffKind::Unstaged);
    EXPECT_EQ(set->staged.kind, DiffKind::Staged);
    EXPECT_EQ(set->combined.hunks.size(), 2u);
    EXPECT_EQ(ids(set->combined), ids(compute_buffer_diff(DiffKind::Combined, head, work)));
    EXPECT_EQ(ids(set->unstaged), ids(compute_buffer_diff(DiffKind::Unstaged, index, work)));
    EXPECT_EQ(ids(set->staged), ids(compute_buffer_diff(DiffKind::Staged, head, index)));
    // Stable across runs.
    EXPECT_EQ(compute_file_diffs(*file).value(), *set);
}

TEST(FileDiff, FinalNewlineChangeIsFoldedLikeTheInMemoryDiff)
{
    git_test::ScratchRepo repo;
    repo.write("f.txt", "a\nb\nc");
    repo.commit_all("base");
    repo.write("f.txt", "a\nb\nc\n");
    auto opened = git::open_repository(repo.path());
    auto diff = compute_diff(opened->get(), "f.txt", DiffKind::Combined);
    ASSERT_TRUE(diff) << diff.error().to_string();
    // Compares the whole value, so kind, counts and flags must agree as well as the ids.
    EXPECT_EQ(*diff, compute_buffer_diff(DiffKind::Combined, std::string("a\nb\nc"), "a\nb\nc\n"));
    ASSERT_EQ(diff->hunks.size(), 1u);
    // The text c is the same on both sides and becomes context; what remains of the change is the
    // empty added line at the end.
    EXPECT_EQ(diff->hunks[0].lines.back(),
        (DiffLine { .text = {}, .kind = DiffLineKind::Added, .no_newline_at_eof = false }));
}

TEST(FileDiff, UntrackedFilesAndUnbornHeadCompareAgainstNothing)
{
    git_test::ScratchRepo repo;
    // Nothing is committed, so HEAD has no tree, and the parent folders are untracked too.
    repo.write("new/dir/file.txt", "one\ntwo\n");
    auto opened = git::open_repository(repo.path());
    auto diff = compute_diff(opened->get(), "new/dir/file.txt", DiffKind::Combined);
    ASSERT_TRUE(diff) << diff.error().to_string();
    ASSERT_EQ(diff->hunks.size(), 1u);
    EXPECT_EQ(diff->hunks[0].lines.size(), 2u);
    EXPECT_EQ(diff->hunks[0].lines[0].kind, DiffLineKind::Added);

    // The repository handle was opened before this add, so the staged diff also has to see an
    // index written later.
    repo.git({ "add", "." });
    auto staged = compute_diff(opened->get(), "new/dir/file.txt", DiffKind::Staged);
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->hunks.size(), 1u);
    EXPECT_EQ(staged->hunks[0].new_lines, 2u);
}

TEST(FileDiff, PathIsMatchedExactlyNotAsAPattern)
{
    git_test::ScratchRepo repo;
    // Read as a pattern, "a*" would match "ab" too. Both files change, so a pattern match would
    // bring in a second hunk.
    repo.write("a*", "x\n");
    repo.write("ab", "y\n");
    repo.commit_all("base");
    repo.write("a*", "x2\n");
    repo.write("ab", "y2\n");
    auto opened = git::open_repository(repo.path());
    auto diff = compute_diff(opened->get(), "a*", DiffKind::Combined);
    ASSERT_TRUE(diff);
    ASSERT_EQ(diff->hunks.size(), 1u);
    EXPECT_EQ(diff->hunks[0].lines[0].text, "x");
}

TEST(FileDiff, ReadingVersions)
{
    git_test::ScratchRepo repo;
    auto opened = git::open_repository(repo.path());
    // Before the first commit both versions are absent, which is a value and not an error.
    EXPECT_EQ(read_workdir_content(opened->get(), "missing.txt").value(), std::nullopt);
    EXPECT_EQ(read_head_content(opened->get(), "missing.txt").value(), std::nullopt);
    repo.write("bad.txt", "ok \xFF\n");
    repo.commit_all("base");
    // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, encoded as the three bytes EF
    // BF BD.
    EXPECT_EQ(read_head_content(opened->get(), "bad.txt").value(), "ok \xEF\xBF\xBD\n");
    EXPECT_EQ(read_index_content(opened->get(), "bad.txt").value(), "ok \xEF\xBF\xBD\n");
    repo.write("dir/x", "x");
    EXPECT_FALSE(read_workdir_content(opened->get(), "dir")) << "a folder is a read error, not an absent file";
    // A path that leaves the working tree is refused, never read (even one that comes
    // back into it).
    const std::string name = std::filesystem::path(repo.path()).filename().string();
    // The first two paths lead back to dir/x, which exists, so their refusal is due to the route
    // and not to a missing file.
    for (const std::string& path :
        { "../" + name + "/dir/x", "dir/../../" + name + "/dir/x", std::string("/etc/passwd") }) {
        auto read = read_workdir_content(opened->get(), path);
        EXPECT_FALSE(read) << path << " read " << (read && *read ? **read : std::string("nothing"));
    }

    // Filled in directly, because RepoFile::create would already refuse this path; here
    // compute_file_diffs has to do it.
    auto outside = RepoFile { .repo_root = repo.path(), .path = "/elsewhere/file" };
    auto refused = compute_file_diffs(outside);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("is not inside repo root"), std::string::npos);
}

TEST(FileDiff, ReadsOnlyRegularFilesAndLinksWithinTheSizeCap)
{
    git_test::ScratchRepo repo;
    // The files are committed as ordinary ones first, so each has a HEAD version when the one on
    // disk is replaced or grown.
    repo.write("fifo", "tracked\n");
    repo.write("big.txt", "tracked\n");
    // Following this link would read a device without end. As a link, its content is just the
    // target path.
    std::filesystem::create_symlink("/dev/zero", repo.file_path("zero-link"));
    repo.commit_all("base");
    // A tracked file replaced by a FIFO nobody writes to would block an open for ever.
    repo.remove("fifo");
    ASSERT_EQ(::mkfifo(repo.file_path("fifo").c_str(), 0600), 0);
    // A sparse file: its size alone must stop the read.
    std::filesystem::resize_file(repo.file_path("big.txt"), git::kMaxWorktreeFileBytes + 1);

    struct Case {
        std::string path;
        std::optional<std::string> error; // none: the diff succeeds
    };
    const Case cases[] = {
        { "fifo", "\"fifo\" is not a regular file" },
        { "big.txt", "\"big.txt\" is binary or too large" },
        { "zero-link", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Named directly: canonicalising would resolve the link.
        auto diffs = compute_file_diffs(RepoFile { .repo_root = repo.path(), .path = repo.path() + "/" + c.path });
        // The link case must succeed with no hunks, so it skips the error checks below.
        if (!c.error) {
            ASSERT_TRUE(diffs) << diffs.error().to_string();
            EXPECT_TRUE(diffs->combined.hunks.empty()) << "the link's target text is unchanged";
            continue;
        }
        ASSERT_FALSE(diffs);
        // The text matches exactly because the error comes from reading the working-tree side of
        // the combined diff, the first one computed.
        EXPECT_EQ(diffs.error().to_string(), *c.error);
    }
}
