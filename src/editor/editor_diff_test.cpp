/*
 * Checks how the editor's diff rows follow typing: which rows appear, how long a rebuild waits
 * after an edit, and when a finished diff is discarded. The editor tests commit a base in a
 * scratch repository, open a file and move a test clock by hand, so the waits are exact. Rebuilds
 * are counted through the projection's generation, and rows are compared as short strings. The
 * last test needs no editor and passes pairs of bases straight to the staged diff.
 */
#include "editor/editor_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace editor {
namespace {

using git_test::ScratchRepo;
using namespace editor::test;
using namespace std::chrono_literals;
using projection::DocumentLine;
using projection::LineStatus;
using projection::RemovedLine;

// The rows as short texts: "=n" unchanged line n, "+n" added line n, "-text" removed.
std::vector<std::string> row_summary(const Projection& projection)
{
    std::vector<std::string> out;
    for (const auto& row : projection.lines) {
        if (const auto* line = std::get_if<DocumentLine>(&row))
            out.push_back((line->status == LineStatus::Added ? "+" : "=") + std::to_string(line->doc_line));
        else if (const auto* removed = std::get_if<RemovedLine>(&row))
            out.push_back("-" + removed->text.str());
        else
            out.push_back("?");
    }
    return out;
}

struct EditorDiffTest : ::testing::Test {
    gui::test::TestApp t;
    ScratchRepo repo;

    gui::Entity<Editor> open(const std::string& file)
    {
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path(file), t);
        t.run_until_parked();
        return editor;
    }
    // Tests compare this number before and after an edit, so only the difference counts, not the
    // builds made while opening.
    uint64_t builds(const gui::Entity<Editor>& editor) { return editor.read(t).projection_state().generation(); }
};

TEST_F(EditorDiffTest, TheDiffsFollowTheWorkingText)
{
    repo.write("list.txt", "a\nb\nc\n");
    repo.commit_all("base");
    repo.write("list.txt", "a\nB\nc\n");
    auto editor = open("list.txt");
    t.advance_clock(60ms);
    ASSERT_TRUE(editor.read(t).projection());
    EXPECT_EQ(row_summary(*editor.read(t).projection()), (std::vector<std::string> { "=0", "-b", "+1", "=2", "=3" }));

    place_caret(t, editor, 0);
    type(t, editor, "z\n");
    t.advance_clock(60ms);
    // The new first line moves every later line down by one, so the changed line goes from "+1" to
    // "+2" while the removed "b" stays just before it.
    EXPECT_EQ(
        row_summary(*editor.read(t).projection()), (std::vector<std::string> { "+0", "=1", "-b", "+2", "=3", "=4" }));
}

TEST_F(EditorDiffTest, QuickEditsGiveOneRediffAfterTheLast)
{
    repo.write("list.txt", "a\nb\n");
    repo.commit_all("base");
    auto editor = open("list.txt");
    t.advance_clock(60ms);
    uint64_t before = builds(editor);
    // Each letter comes 30 ms after the one before, which restarts the wait. After 90 ms in all
    // there is still no rebuild, and it comes only 60 ms after the last letter.
    for (char c : std::string("xyz")) {
        type(t, editor, std::string(1, c));
        t.advance_clock(30ms);
    }
    EXPECT_EQ(builds(editor), before);
    t.advance_clock(30ms);
    EXPECT_EQ(builds(editor), before + 1);
    EXPECT_EQ(row_summary(*editor.read(t).projection()), (std::vector<std::string> { "-a", "+0", "=1", "=2" }));
}

TEST_F(EditorDiffTest, AResultOvertakenByAnEditIsDropped)
{
    repo.write("list.txt", "a\nb\n");
    repo.commit_all("base");
    auto editor = open("list.txt");
    t.advance_clock(60ms);
    type(t, editor, "x");
    uint64_t before = builds(editor);
    // Every pool thread waits, so the diff queued next cannot finish before the edit.
    std::atomic<bool> release = false;
    for (int i = 0; i < 64; ++i)
        t.app().dispatcher().post_background([&release] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
    // The clock and the foreground queue are driven separately here, so the delay can run out
    // while the pool's jobs are still spinning on the flag.
    t.clock().advance(60ms);
    t.app().dispatcher().drain_foreground(); // the diff is queued on the pool
    type(t, editor, "y");
    release = true;
    t.run_until_parked(); // its result arrives for an older generation
    EXPECT_EQ(builds(editor), before);
    t.advance_clock(60ms);
    // The second edit's own wait now ends, and it accounts for the single rebuild counted since
    // the first edit.
    EXPECT_EQ(builds(editor), before + 1);
}

TEST_F(EditorDiffTest, TheDelayGrowsWithTheFile)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + std::to_string(i) + "\n";
    repo.write("big.txt", text);
    repo.commit_all("base");
    auto editor = open("big.txt");
    t.advance_clock(180ms);
    uint64_t before = builds(editor);
    type(t, editor, "x");
    // At 100 ms a short file would have been rebuilt already, but this one is not. The further 80
    // ms bring the wait to 180 ms, by which time the rebuild has happened.
    t.advance_clock(100ms);
    EXPECT_EQ(builds(editor), before);
    t.advance_clock(80ms);
    EXPECT_EQ(builds(editor), before + 1);
}

TEST_F(EditorDiffTest, AnUntrackedFileIsAllAddedAndHasNothingStaged)
{
    repo.write("README", "x\n");
    repo.commit_all("base");
    repo.write("new.txt", "one\ntwo\n");
    auto editor = open("new.txt");
    t.advance_clock(60ms);
    const auto& diffs = editor.read(t).projection_state().diffs();
    ASSERT_TRUE(diffs);
    ASSERT_EQ(diffs->combined.hunks.size(), 1u);
    EXPECT_EQ(diffs->combined.hunks[0].new_lines, 2u);
    EXPECT_EQ(diffs->unstaged.hunks.size(), 1u);
    // Neither the commit nor the index knows the file, so its two lines form one hunk against the
    // working text and none between the two bases.
    EXPECT_TRUE(diffs->staged.hunks.empty());
}

TEST(StagedDiffFromBases, EqualBasesGiveNoHunks)
{
    EXPECT_TRUE(staged_diff_from_bases({ std::nullopt, std::nullopt })->hunks.empty());
    EXPECT_TRUE(staged_diff_from_bases({ "a\n", "a\n" })->hunks.empty());
    EXPECT_EQ(staged_diff_from_bases({ "a\n", "b\n" })->hunks.size(), 1u);
    // One missing base against a present one is a difference, whereas two missing bases count as
    // equal.
    EXPECT_EQ(staged_diff_from_bases({ std::nullopt, "b\n" })->hunks.size(), 1u);
}

} // namespace
} // namespace editor
