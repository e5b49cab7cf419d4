/*
 * Checks hunk ids, final-newline folding, line splitting, patch parsing and the path rules of
 * RepoFile. Hunks are written in a short sign notation and built by line and hunk, while
 * blake3_hex hashes hand-written bytes, so the expected digests do not come from compute_hunk_id.
 * The patch tests run parsing, folding and hashing together; the RepoFile test works on real
 * folders and symbolic links.
 */
#include "git/diff_model.h"
#include "git/patch.h"
#include "git/quote.h"
#include "git/repo_file.h"

#include "tests/support/git/scratch_repo.h"

#include <blake3.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace git::diff;

namespace {

// "-b" removed b, "+c" added c, " a" context a; a trailing "$" marks no newline at eof.
DiffLine line(std::string_view notation)
{
    // The first character is read unchecked, so a notation must not be empty. "+" alone is an
    // empty added line, the form a folded newline change takes.
    DiffLineKind kind = notation[0] == '+' ? DiffLineKind::Added
        : notation[0] == '-'               ? DiffLineKind::Removed
                                           : DiffLineKind::Context;
    std::string_view text = notation.substr(1);
    // The dollar sign is cut off as a flag, so a text that itself ends in one cannot be written
    // this way.
    bool flag = text.ends_with('$');
    if (flag)
        text.remove_suffix(1);
    return DiffLine { .text = git::SharedText(text), .kind = kind, .no_newline_at_eof = flag };
}

// Derives the counts from the kinds by the same rule as normalisation, so comparing a normalised
// hunk with one built here checks its counts too. The id stays empty.
DiffHunk hunk(uint64_t old_start, uint64_t new_start, std::initializer_list<std::string_view> notations)
{
    DiffHunk h { .old_start = old_start, .new_start = new_start };
    for (auto notation : notations)
        h.lines.push_back(line(notation));
    for (const auto& l : h.lines) {
        // The comparison adds 0 or 1; a context line passes both tests and counts on each side.
        h.old_lines += l.kind != DiffLineKind::Added;
        h.new_lines += l.kind != DiffLineKind::Removed;
    }
    return h;
}

// Hashes everything in one update, while compute_hunk_id feeds many pieces. BLAKE3 gives the same
// digest for both, so a match proves the exact byte layout.
std::string blake3_hex(std::string_view bytes)
{
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    uint8_t out[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&hasher, out, BLAKE3_OUT_LEN);
    std::string hex;
    for (uint8_t b : out)
        hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
}

} // namespace

TEST(HunkId, HashesHeaderAndSignedLinesWithTheMarkerRightAfterTheText)
{
    // Old lines are a and b, new lines a and c, hence the counts 2 and 2 in the header "3,2,3,2".
    EXPECT_EQ(compute_hunk_id(hunk(3, 3, { " a", "-b", "+c" })), blake3_hex("3,2,3,2\n a\n-b\n+c\n"));
    EXPECT_EQ(
        compute_hunk_id(hunk(1, 1, { "-x$", "+y" })), blake3_hex("1,1,1,1\n-x\\ No newline at end of file\n+y\n"));
    // Same change elsewhere: other id; same hunk in another kind or file: same id.
    EXPECT_NE(compute_hunk_id(hunk(3, 3, { " a", "-b", "+c" })), compute_hunk_id(hunk(4, 4, { " a", "-b", "+c" })));
    // A digest of 32 bytes takes two hex digits for each byte.
    EXPECT_EQ(compute_hunk_id(hunk(3, 3, { " a", "-b", "+c" })).size(), 64u);
}

TEST(HunkId, FormatHunkRange)
{
    EXPECT_EQ(format_hunk_range(5, 1), "5");
    // A count of zero has to be written out, because a missing count means 1.
    EXPECT_EQ(format_hunk_range(5, 0), "5,0");
    EXPECT_EQ(format_hunk_range(0, 0), "0,0");
    EXPECT_EQ(format_hunk_range(12, 7), "12,7");
}

TEST(Normalize, FoldsFinalNewlineChangesIntoAnEmptyLine)
{
    struct Case {
        const char* name;
        DiffHunk input;
        EofNewlineChange change;
        DiffHunk expected;
    };
    // Hunks are compared whole, with counts, so a case that must stay untouched also fails when
    // only a number changes. The context-only case has counts 7 and 9, which don't fit its single
    // line, to show that no recount took place.
    const Case cases[] = {
        { "newline added, flags differ", hunk(1, 1, { "-x$", "+x" }), EofNewlineChange::Unchanged,
            hunk(1, 1, { " x", "+" }) },
        { "newline removed, flags differ", hunk(1, 1, { " a", "-x", "+x$" }), EofNewlineChange::Unchanged,
            hunk(1, 1, { " a", " x", "-" }) },
        { "equal flags, unchanged eof: untouched", hunk(1, 1, { "-x", "+x" }), EofNewlineChange::Unchanged,
            hunk(1, 1, { "-x", "+x" }) },
        { "equal flags at the last change with a known eof change", hunk(1, 1, { "-x", "+x" }),
            EofNewlineChange::NewlineRemoved, hunk(1, 1, { " x", "-" }) },
        { "equal flags but not the last change", hunk(1, 1, { "-x", "+x", "-y", "+z" }), EofNewlineChange::NewlineAdded,
            hunk(1, 1, { "-x", "+x", "-y", "+z" }) },
        { "context only, newline removed", hunk(2, 2, { " a", " b" }), EofNewlineChange::NewlineRemoved,
            hunk(2, 2, { " a", " b", "-" }) },
        { "context only, unchanged: counts untouched",
            DiffHunk { .lines = { line(" a") }, .old_start = 1, .old_lines = 7, .new_start = 1, .new_lines = 9 },
            EofNewlineChange::Unchanged,
            DiffHunk { .lines = { line(" a") }, .old_start = 1, .old_lines = 7, .new_start = 1, .new_lines = 9 } },
        { "pairs separated by other lines stay", hunk(1, 1, { "-x$", " m", "+x" }), EofNewlineChange::Unchanged,
            hunk(1, 1, { "-x$", " m", "+x" }) },
    };
    for (const auto& c : cases) {
        // Normalisation edits in place, so it works on a copy of the constant case.
        DiffHunk h = c.input;
        normalize_no_newline_hunk(h, c.change);
        EXPECT_EQ(h, c.expected) << c.name;
    }
    // The table takes its expected counts from the hunk helper; this checks them against plain
    // numbers. Context x is on both sides and the empty added line only on the new one, which
    // gives 1 and 2.
    DiffHunk added = hunk(1, 1, { "-x$", "+x" });
    normalize_no_newline_hunk(added, EofNewlineChange::Unchanged);
    EXPECT_EQ(added.old_lines, 1u);
    EXPECT_EQ(added.new_lines, 2u);
}

TEST(SplitLines, KeepsTerminatorsAndDropsNoEmptyTail)
{
    using V = std::vector<std::string_view>;
    // Empty text gives no pieces, not one empty piece.
    EXPECT_EQ(split_lines_borrowed(""), V {});
    EXPECT_EQ(split_lines_borrowed("a\nb"), (V { "a\n", "b" }));
    // The carriage return stays in the piece, and the final line feed ends "b\n" without starting
    // an empty third piece.
    EXPECT_EQ(split_lines_borrowed("a\r\nb\n"), (V { "a\r\n", "b\n" }));
    EXPECT_EQ(split_lines_borrowed("\n\n"), (V { "\n", "\n" }));
}

TEST(Patch, ParsesHunksWithMarkersIntoCombined)
{
    // The marker follows "-b", so only the old side lacks its final newline. The second hunk
    // header leaves out its counts, which means one line on each side.
    const char* patch = "diff --git a/f b/f\n"
                        "index 1111111..2222222 100644\n"
                        "--- a/f\n"
                        "+++ b/f\n"
                        "@@ -1,2 +1,2 @@\n"
                        " a\n"
                        "-b\n"
                        "\\ No newline at end of file\n"
                        "+b\n"
                        "@@ -10 +10 @@\n"
                        "-old\r\n"
                        "+new\n";
    auto set = diff_set_from_patch(patch);
    ASSERT_TRUE(set) << set.error().to_string();
    ASSERT_EQ(set->combined.hunks.size(), 2u);
    EXPECT_TRUE(set->unstaged.hunks.empty());
    EXPECT_EQ(set->unstaged.kind, DiffKind::Unstaged);
    EXPECT_EQ(set->staged.kind, DiffKind::Staged);
    // The folded newline change: context b plus an empty added line.
    DiffHunk first = hunk(1, 1, { " a", " b", "+" });
    // The id must be taken from the folded form: its counts are 2 and 3, while the patch header
    // says 2 and 2.
    first.id = compute_hunk_id(first);
    EXPECT_EQ(set->combined.hunks[0], first);
    // The patch line ends in CR LF, and neither character may stay in the text.
    EXPECT_EQ(set->combined.hunks[1].lines[0].text, "old");
    EXPECT_EQ(set->combined.hunks[1].old_start, 10u);
}

TEST(Patch, NoHunksGivesEmptyDiffsAndGarbageIsAnError)
{
    // A change of mode alone is a valid patch without hunks.
    auto empty = diff_set_from_patch("diff --git a/f b/f\nold mode 100644\nnew mode 100755\n");
    ASSERT_TRUE(empty) << empty.error().to_string();
    EXPECT_EQ(*empty, DiffSet {});
    // The header promises two lines on each side but the body holds one, so the patch is cut
    // short.
    auto bad = diff_set_from_patch("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1,2 +1,2 @@\n a\n");
    EXPECT_FALSE(bad);
    using namespace std::string_view_literals;
    // The sv suffix keeps the length of the literal; a plain C string would end at the first NUL
    // and hide the rest.
    auto nul = diff_set_from_patch("diff --git a/f b/f\n--- a/f\n+++ b/f\n@@ -1 +1 @@\n-a\n+bc\xc0\0p\0\n"sv);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().to_string(), "patch holds a NUL byte");
}

TEST(RepoFile, CanonicalisesAndRefusesFilesOutsideTheRoot)
{
    git_test::ScratchRepo repo;
    test_support::ScratchDir outside;
    repo.write("dir/f.txt", "x");
    std::filesystem::create_symlink(outside.string(), repo.file_path("escape"));
    std::filesystem::create_symlink(repo.path(), outside.string() + "/repo-link");

    // The root is reached through a link from outside and the path goes through "dir/..", yet both
    // must come out in canonical form, or the file would seem to lie outside the root.
    auto inside = RepoFile::create(outside.string() + "/repo-link", repo.file_path("dir/../dir/f.txt"));
    ASSERT_TRUE(inside) << inside.error().to_string();
    EXPECT_EQ(inside->repo_root, repo.path());
    EXPECT_EQ(inside->path, repo.file_path("dir/f.txt"));
    EXPECT_EQ(inside->relative_path().value(), "dir/f.txt");

    // The folder has to exist so that the refusal comes from the root check and not from a missing
    // path, as it does for "nope" below.
    std::filesystem::create_directories(outside.string() + "/d");
    auto escaped = RepoFile::create(repo.path(), repo.file_path("escape/d"));
    ASSERT_FALSE(escaped);
    // The message names the place the link leads to, not the path that was passed in.
    EXPECT_EQ(escaped.error().to_string(),
        "file path " + git::quote(outside.string() + "/d") + " is not inside repo root " + git::quote(repo.path()));

    // A link is a file of its own, as git stores it: it keeps its name wherever it
    // points, also to a file outside or to another file of the root.
    std::filesystem::create_symlink(outside.string() + "/secret.txt", repo.file_path("dir/out-link"));
    std::filesystem::create_symlink("f.txt", repo.file_path("dir/in-link"));
    // The target of out-link is never created, so success also shows that the last path component
    // is not followed.
    for (const char* name : { "dir/out-link", "dir/in-link" }) {
        auto link = RepoFile::create(repo.path(), repo.file_path(name));
        ASSERT_TRUE(link) << link.error().to_string();
        EXPECT_EQ(link->relative_path().value(), name);
    }

    auto missing = RepoFile::create(repo.path(), repo.file_path("nope"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain().front(), "canonicalize file path " + git::quote(repo.file_path("nope")));

    // A sibling whose name extends the root's is not inside it.
    EXPECT_FALSE(relative_to_root("/a/b", "/a/bc/x"));
}
