/*
 * Checks hunk application first on plain strings and then in scratch repositories. The string
 * tests apply computed or hand-built hunks in both directions and compare whole texts or exact
 * error messages. The repository tests edit a committed file, take hunks from the computed diff,
 * and read the outcome back through the git program and from the working tree. One of them uses
 * `git apply --cached` as the reference result, and another pairs unusual file names with
 * lookalikes to catch writes to the wrong path.
 */
#include "git/buffer_diff.h"
#include "git/file_diff.h"
#include "git/hunk_apply.h"
#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace git::diff;

namespace {

// The small vocabulary, with about one line in four empty, makes repeated lines common, so a hunk
// applied at the wrong place may meet similar text. An empty last piece without a final newline
// adds nothing: "l3" followed by "" gives "l3\n".
std::string random_text(std::mt19937& rng, int lines, bool final_newline)
{
    std::string out;
    for (int i = 0; i < lines; ++i) {
        out += rng() % 4 == 0 ? std::string() : fmt::format("l{}", rng() % 12);
        if (i + 1 < lines || final_newline)
            out += '\n';
    }
    return out;
}

// Makes one to four single-line edits and then, one time in three, flips the final newline. Edits
// can cancel out, so the result may equal the input.
std::string mutate(std::mt19937& rng, std::string text)
{
    std::vector<std::string> lines;
    std::string current;
    bool final_newline = text.empty() || text.back() == '\n';
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Something is left here only if the text did not end in a line feed; that last line would
    // otherwise be lost.
    if (!current.empty())
        lines.push_back(current);
    for (int e = 0, edits = 1 + static_cast<int>(rng() % 4); e < edits; ++e) {
        // `at` may equal the line count, which allows insertion at the end. A deletion drawn for
        // that position becomes an insertion, as there is no line to erase.
        size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
        if (rng() % 2 && at < lines.size())
            lines.erase(lines.begin() + static_cast<long>(at));
        else
            lines.insert(lines.begin() + static_cast<long>(at), fmt::format("new{}", rng() % 5));
    }
    if (rng() % 3 == 0)
        final_newline = !final_newline;
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += lines[i] + (i + 1 < lines.size() || final_newline ? "\n" : "");
    return out;
}

// Each hunk is applied to the result of the one before, and the first failure ends the loop. With
// no hunks the text comes back unchanged.
Result<std::string> apply_all(std::string text, const FileDiff& diff, Direction direction)
{
    // Last hunk first, so earlier hunks keep their line numbers.
    for (auto it = diff.hunks.rbegin(); it != diff.hunks.rend(); ++it)
        text = TRY(apply_hunk_to_text(text, *it, direction));
    return text;
}

// The counts follow from the kinds: context adds to both sides, a removed line only to the old one
// and an added line only to the new one. For example, { C, R, A } gives 2 old and 2 new lines. The
// starts are taken as given.
DiffHunk hunk(uint64_t old_start, uint64_t new_start, std::vector<std::pair<DiffLineKind, std::string>> lines)
{
    DiffHunk h { .old_start = old_start, .new_start = new_start };
    for (auto& [kind, text] : lines) {
        h.lines.push_back(DiffLine { .text = git::SharedText(text), .kind = kind });
        h.old_lines += kind != DiffLineKind::Added;
        h.new_lines += kind != DiffLineKind::Removed;
    }
    return h;
}

constexpr auto C = DiffLineKind::Context;
constexpr auto A = DiffLineKind::Added;
constexpr auto R = DiffLineKind::Removed;

} // namespace

TEST(ApplyHunkToText, ForwardAndReverseReproduceTheOtherTextExactly)
{
    // The fixed seed lets a failing round be repeated with the same build, and the round number in
    // the message identifies it.
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        std::string old_text = random_text(rng, 1 + static_cast<int>(rng() % 25), rng() % 4 != 0);
        std::string new_text = mutate(rng, old_text);
        // The same diff serves both directions: forward has to turn the old text into the new one,
        // and reverse has to restore the old one, final newline included.
        FileDiff diff = compute_buffer_diff(DiffKind::Unstaged, old_text, new_text);
        auto forward = apply_all(old_text, diff, Direction::Forward);
        ASSERT_TRUE(forward) << forward.error().to_string();
        ASSERT_EQ(*forward, new_text) << "round " << round;
        auto backward = apply_all(new_text, diff, Direction::Reverse);
        ASSERT_TRUE(backward) << backward.error().to_string();
        ASSERT_EQ(*backward, old_text) << "round " << round;
    }
}

TEST(ApplyHunkToText, FinalNewlineLinesAndPureAdditions)
{
    // After the context line the base is used up and "a" is unterminated, so the empty added line
    // supplies its newline. The next check is the mirror case, where an empty removed line takes
    // the newline away.
    EXPECT_EQ(apply_hunk_to_text("a", hunk(1, 1, { { C, "a" }, { A, "" } }), Direction::Forward).value(), "a\n");
    EXPECT_EQ(apply_hunk_to_text("a\n", hunk(1, 1, { { C, "a" }, { R, "" } }), Direction::Forward).value(), "a");
    // On an empty base the hunk starts at j = 0 with no lines to read, so both additions become
    // the whole text. Reversed, both lines are removed and nothing remains, not even a newline.
    EXPECT_EQ(apply_hunk_to_text("", hunk(1, 1, { { A, "x" }, { A, "y" } }), Direction::Forward).value(), "x\ny\n");
    EXPECT_EQ(apply_hunk_to_text("x\ny\n", hunk(1, 1, { { A, "x" }, { A, "y" } }), Direction::Reverse).value(), "");
    // The final newline added after "b" while "c" was appended, undone.
    DiffHunk appended = compute_buffer_diff(DiffKind::Unstaged, std::string("a\nb"), "a\nb\nc").hunks.at(0);
    EXPECT_EQ(apply_hunk_to_text("a\nb\nc", appended, Direction::Reverse).value(), "a\nb");
    // Starting right after the last line is an addition at the end.
    EXPECT_EQ(apply_hunk_to_text("a\nb\n", hunk(3, 3, { { A, "c" } }), Direction::Forward).value(), "a\nb\nc\n");
}

TEST(ApplyHunkToText, RefusesBasesThatDoNotMatchWithVisibleDetail)
{
    struct Case {
        std::string base;
        DiffHunk hunk;
        std::string error;
    };
    // The quoted texts make a carriage return or a trailing space visible in the message. Start 4
    // fails on a two-line base because start 3 is the last one allowed, for appending. "gone" is
    // not empty, so past the end it is an error and not a final-newline change.
    const Case cases[] = {
        { "a\r\nb\r\n", hunk(1, 1, { { C, "a" }, { R, "b" } }),
            "context mismatch at 1: expected \"a\", found \"a\\r\"" },
        { "", hunk(1, 1, { { C, "a" }, { A, "b" } }), "context line out of range at 1" },
        { "a\nb\n", hunk(4, 4, { { A, "z" } }), "hunk start 4 beyond base length 2" },
        { "a\nb \n", hunk(1, 1, { { C, "a" }, { R, "b" } }), "remove mismatch at 2: expected \"b\", found \"b \"" },
        { "a\n", hunk(1, 1, { { C, "a" }, { R, "gone" } }), "remove line out of range at 2" },
    };
    for (const auto& c : cases) {
        auto result = apply_hunk_to_text(c.base, c.hunk, Direction::Forward);
        // Stopping here on an unexpected success keeps the next line from asking a successful
        // result for its error.
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().to_string(), c.error);
    }
}

TEST(ApplyHunk, StagingOneHunkGivesTheIndexThatGitApplyCachedGives)
{
    git_test::ScratchRepo repo;
    std::string base;
    for (int i = 1; i <= 30; ++i)
        base += fmt::format("line {}\n", i);
    repo.write("f.txt", base);
    repo.commit_all("base");
    std::string edited = base;
    edited.replace(edited.find("line 3\n"), 7, "line three\n");
    edited.replace(edited.find("line 25\n"), 8, "line 25\nline 25b\n");
    repo.write("f.txt", edited);

    auto file = RepoFile::create(repo.path(), repo.file_path("f.txt")).value();
    FileDiff unstaged = compute_file_diffs(file).value().unstaged;
    ASSERT_EQ(unstaged.hunks.size(), 2u);
    const DiffHunk& second = unstaged.hunks[1];

    // What the git program makes of the same hunk.
    {
        // The inner scope closes the stream, so the patch is fully written before git reads it.
        // Keeping it under .git leaves the working tree as it was.
        std::ofstream patch(repo.path() + "/.git/hunk.patch", std::ios::binary);
        patch << hunk_patch_text("f.txt", second, Direction::Forward);
    }
    repo.git({ "apply", "--cached", ".git/hunk.patch" });
    std::string expected = repo.git({ "show", ":f.txt" });
    // Puts the index back to the committed text, so that each way of staging starts from the same
    // state.
    repo.git({ "reset", "-q" });

    // `base` is what the index holds after the reset, and the hunk's old side counts lines in that
    // text.
    std::string index_text = apply_hunk_to_text(base, second, Direction::Forward).value();
    ASSERT_TRUE(write_index_content(file, index_text));
    EXPECT_EQ(repo.git({ "show", ":f.txt" }), expected);
    EXPECT_EQ(repo.read("f.txt"), edited) << "the working tree is untouched";
    repo.git({ "reset", "-q" });

    // The same hunk again, this time with apply_hunk reading the index text itself.
    ASSERT_TRUE(apply_hunk(file, second, Direction::Forward, GIT_APPLY_LOCATION_INDEX));
    EXPECT_EQ(repo.git({ "show", ":f.txt" }), expected);
}

TEST(ApplyHunk, ReverseUndoesAnUnstagedHunkInTheWorkingTree)
{
    git_test::ScratchRepo repo;
    repo.write("f.txt", "a\nb\nc\n");
    repo.commit_all("base");
    repo.write("f.txt", "a\nb\nadded\nc\n");
    auto file = RepoFile::create(repo.path(), repo.file_path("f.txt")).value();
    DiffHunk added = compute_file_diffs(file).value().unstaged.hunks.at(0);
    // In the reversed patch the added line carries a minus sign; the surrounding line feeds make
    // the search match that whole line.
    EXPECT_NE(hunk_patch_text("f.txt", added, Direction::Reverse).find("\n-added\n"), std::string::npos);
    // Reverse checks the hunk's new side, which is what the working tree holds, and drops the
    // third line.
    auto result = apply_hunk(file, added, Direction::Reverse, GIT_APPLY_LOCATION_WORKDIR);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(repo.read("f.txt"), "a\nb\nc\n");
}

TEST(WriteIndexContent, KeepsAnExistingModeAndMakesNewFilesRegular)
{
    git_test::ScratchRepo repo;
    repo.write("run.sh", "echo 1\n");
    // Git records the owner's execute bit as mode 100755, so this must be set before the commit
    // for the index entry to have it.
    std::filesystem::permissions(
        repo.file_path("run.sh"), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    repo.commit_all("base");
    // Written after the commit, so the index has no entry for it and the default mode applies.
    repo.write("new.txt", "n\n");

    ASSERT_TRUE(write_index_content(RepoFile::create(repo.path(), repo.file_path("run.sh")).value(), "echo 2\n"));
    ASSERT_TRUE(write_index_content(RepoFile::create(repo.path(), repo.file_path("new.txt")).value(), "staged\n"));
    std::string listing = repo.git({ "ls-files", "-s" });
    EXPECT_NE(listing.find("100755"), std::string::npos) << listing;
    EXPECT_NE(listing.find("100644"), std::string::npos) << listing;
    EXPECT_EQ(repo.git({ "show", ":run.sh" }), "echo 2\n");
    EXPECT_EQ(repo.git({ "show", ":new.txt" }), "staged\n");
    // Staging different content must leave the file on disk alone.
    EXPECT_EQ(repo.read("new.txt"), "n\n");
}

TEST(ApplyHunk, StagesAndDiscardsHunksOfTheExactPath)
{
    // Each name beside the file a lossy or slash-for-backslash copy of it would name.
    const std::pair<std::string, std::string> cases[] = {
        { "back\\slash.txt", "back/slash.txt" },
        { "latin-\xe9.txt", "latin-\xef\xbf\xbd.txt" },
    };
    for (const auto& [name, lookalike] : cases) {
        SCOPED_TRACE(name);
        git_test::ScratchRepo repo;
        repo.write(name, "a\nb\n");
        repo.write(lookalike, "a\nb\n");
        repo.commit_all("base");
        repo.write(name, "a\nb\nadded\n");
        // Both files get the same edit, so a hunk sent to the wrong one would still apply without
        // an error; only the checks on the lookalike would show it.
        repo.write(lookalike, "a\nb\nadded\n");

        RepoFile file { .repo_root = repo.path(), .path = repo.file_path(name) };
        DiffHunk hunk = compute_file_diffs(file).value().unstaged.hunks.at(0);
        ASSERT_TRUE(write_index_content(file, apply_hunk_to_text("a\nb\n", hunk, Direction::Forward).value()));
        EXPECT_EQ(repo.git({ "show", ":" + name }), "a\nb\nadded\n");
        EXPECT_EQ(repo.git({ "show", ":" + lookalike }), "a\nb\n");
        // A wrongly converted path could also create a third entry, which would make the index
        // listing differ from that of HEAD.
        EXPECT_EQ(repo.git({ "ls-files" }), repo.git({ "ls-tree", "-r", "--name-only", "HEAD" })) << "no new entry";

        // The hunk was computed before staging but still fits, because staging left the
        // working-tree bytes unchanged.
        auto discarded = apply_hunk(file, hunk, Direction::Reverse, GIT_APPLY_LOCATION_WORKDIR);
        ASSERT_TRUE(discarded) << discarded.error().to_string();
        EXPECT_EQ(repo.read(name), "a\nb\n");
        EXPECT_EQ(repo.read(lookalike), "a\nb\nadded\n");
    }
}
