// Change-group jobs and merge conflicts on scratch repositories.

#include "editor/conflicts.h"
#include "editor/editor_test_support.h"
#include "editor/line_endings.h"
#include "git/buffer_diff.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace editor {
namespace {

using git_test::ScratchRepo;
using namespace editor::test;
using namespace std::chrono_literals;
using Action = Editor::GitJobAction;

// Each test gets its own app and scratch repository. The editor is optional because it can only be
// made once the files it opens are in place; a test calls open, or sets the editor itself when the
// repository needs another shape.
struct EditorGitTest : ::testing::Test {
    gui::test::TestApp t;
    ScratchRepo repo;
    std::optional<gui::Entity<Editor>> editor;

    // Commits one text and leaves the other in the working tree, so the index equals HEAD and
    // every change starts out unstaged.
    void open(const std::string& head, const std::string& work)
    {
        repo.write("file.txt", head);
        repo.commit_all("base");
        repo.write("file.txt", work);
        editor = Editor::new_with_paths(repo.path(), repo.file_path("file.txt"), t);
        settle();
    }
    // Two steps of the clock rather than one long one: a timer set by work that ran in the first
    // step can still fire in the second.
    void settle()
    {
        t.run_until_parked();
        t.advance_clock(100ms);
        t.advance_clock(100ms);
    }
    Editor& e() { return const_cast<Editor&>(editor->read(t)); }
    // In git, a colon before the path names the staged content, so this reads the index and
    // neither HEAD nor the working file.
    std::string index_text() { return repo.git({ "show", ":file.txt" }); }
    // The ids of the groups of one side, by their first document line.
    std::vector<SharedText> groups(bool unstaged)
    {
        // Keeps the starting line beside each id, so the result follows the document whatever
        // order the projection holds its groups in. Tests rely on this: index 0 is the topmost
        // change.
        std::vector<std::pair<uint64_t, SharedText>> found;
        for (const auto& [id, group] : e().projection()->groups)
            if (group.unstaged == unstaged)
                found.push_back({ group.hunk.new_start, group.id });
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<SharedText> out;
        for (auto& [line, id] : found)
            out.push_back(id);
        return out;
    }
    // Only queues the action. A test that needs the result must settle first, and one that looks
    // at the queue or at an immediate notice must not.
    void enqueue(const SharedText& id, Action action)
    {
        editor->update(t.app(), [&](Editor& e, gui::Context<Editor>&) { e.enqueue_group_action(id, action); });
    }
};

// The two texts differ in the second and the thirteenth line. The ten equal lines between them
// keep the changes in two separate groups.
const std::string kHead = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n";
const std::string kWork = "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nM\nn\n";

TEST_F(EditorGitTest, StagingTwoQueuedGroupsWritesOnlyTheIndex)
{
    open(kHead, kWork);
    auto unstaged = groups(true);
    ASSERT_EQ(unstaged.size(), 2u);
    enqueue(unstaged[0], Action::Stage);
    enqueue(unstaged[1], Action::Stage);
    // Two were queued but one is waiting: the first has already left the queue to run.
    EXPECT_EQ(e().queued_git_jobs(), 1u);
    settle();
    settle();

    EXPECT_EQ(index_text(), kWork);
    EXPECT_EQ(repo.read("file.txt"), kWork);
    EXPECT_EQ(groups(true).size(), 0u);
    EXPECT_EQ(groups(false).size(), 2u);

    // Unstaging one of them brings back only its change.
    enqueue(groups(false)[0], Action::Unstage);
    settle();
    // The topmost staged group was the "B" line, so that line is back to "b" while the staged "M"
    // stays.
    EXPECT_EQ(index_text(), "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nM\nn\n");
}

TEST_F(EditorGitTest, RestoringACleanFileRewritesItAndReloads)
{
    open(kHead, kWork);
    enqueue(groups(true)[1], Action::Restore);
    settle();
    // Only the second group, "M", is put back; the "B" change above it is still in the file.
    EXPECT_EQ(repo.read("file.txt"), "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n");
    EXPECT_EQ(editor_text(t, *editor), repo.read("file.txt"));
    EXPECT_EQ(index_text(), kHead);
}

TEST_F(EditorGitTest, RestoringInsideUnsavedEditsIsOneUndoableEdit)
{
    open(kHead, kWork);
    // The offsets 0 to 3 hold "a", "B" and their line ends, so 4 is the start of the "c" line,
    // outside both groups.
    place_caret(t, *editor, 4);
    type(t, *editor, "edit ");
    settle();
    // This waits in real time, unlike settle, which moves the test clock.
    std::this_thread::sleep_for(350ms); // its own undo step, not joined to the typing
    // Fetched after the typing has settled, so the group comes from the diff of the edited text.
    auto group = groups(true)[1];
    enqueue(group, Action::Restore);
    settle();

    EXPECT_EQ(editor_text(t, *editor), "a\nB\nedit c\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n");
    EXPECT_EQ(repo.read("file.txt"), kWork); // the file keeps what was saved
    EXPECT_TRUE(e().dirty());
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>&) { e.undo(); });
    // The undo takes back the restore alone: "M" returns and the typed "edit " stays.
    EXPECT_EQ(editor_text(t, *editor), "a\nB\nedit c\nd\ne\nf\ng\nh\ni\nj\nk\nl\nM\nn\n");
}

TEST_F(EditorGitTest, AGroupThatNoLongerAppliesSaysSo)
{
    open(kHead, kWork);
    // Taken before the edit on purpose, so that it describes text which is gone when the action is
    // queued.
    auto group = groups(true)[1];
    // The text changes under the group before its job runs.
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>& cx) {
        // Lines count from zero, so 12 is the "M" line, the very one the group covers. Its single
        // character becomes "Q".
        uint64_t at = e.text().line_to_char(12);
        e.set_selection({ at, at + 1 }, cx);
        e.replace_text_in_range(std::nullopt, "Q", cx);
    });
    enqueue(group, Action::Restore);
    // Checked without settling: the mismatch is already reported when the action is queued.
    EXPECT_NE(e().notice().value_or("").find("no longer matches"), std::string::npos);
    EXPECT_EQ(editor_text(t, *editor), "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nQ\nn\n");
}

TEST_F(EditorGitTest, AFailedJobIsShownAndTheQueueGoesOn)
{
    open(kHead, kWork);
    auto unstaged = groups(true);
    // Git refuses to write the index while this lock file exists, which makes the stage fail
    // without harming the repository.
    std::ofstream(repo.path() + "/.git/index.lock") << "";
    enqueue(unstaged[0], Action::Stage);
    settle();
    EXPECT_NE(e().notice().value_or("").find("Could not stage"), std::string::npos);
    // A failed job must not stay marked as running, or the retry below would wait behind it.
    EXPECT_FALSE(e().git_job_running());
    std::remove((repo.path() + "/.git/index.lock").c_str());
    // The failure changed neither text nor index, so the same group id can be used again.
    enqueue(unstaged[0], Action::Stage);
    settle();
    EXPECT_EQ(index_text(), "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n");
}

TEST_F(EditorGitTest, StagingKeepsCrLfLineEndings)
{
    open("one\r\ntwo\r\nthree\r\n", "one\r\nTWO\r\nthree\r\n");
    auto unstaged = groups(true);
    ASSERT_EQ(unstaged.size(), 1u);
    enqueue(unstaged[0], Action::Stage);
    settle();
    EXPECT_EQ(index_text(), "one\r\nTWO\r\nthree\r\n");
    enqueue(groups(false)[0], Action::Unstage);
    settle();
    EXPECT_EQ(index_text(), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(EditorGitTest, TypingInAStagedGroupUnstagesItUntilTheSave)
{
    open(kHead, kWork);
    enqueue(groups(true)[0], Action::Stage);
    settle();
    ASSERT_EQ(groups(false).size(), 1u);
    // Offset 3 lies just after the "B", so the line becomes "Bx".
    place_caret(t, *editor, 3); // inside the staged "B"
    type(t, *editor, "x");
    EXPECT_TRUE(e().git_state().index_dirty);
    EXPECT_EQ(index_text(), "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\n"); // nothing written yet
    settle();
    // The group has left the staged side in the view, ahead of the save that writes the index.
    EXPECT_EQ(groups(false).size(), 0u);
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    settle();
    // "B" was the only staged change, so without it the index equals HEAD again.
    EXPECT_EQ(index_text(), kHead);
    EXPECT_FALSE(e().git_state().index_dirty);
}

// A conflicted file as `git merge` leaves it.
std::string merge_conflict(ScratchRepo& repo)
{
    // The four numbered lines between "one" and "two" keep the two conflicts apart instead of in
    // one region.
    repo.write("file.txt", "top\none\n1\n2\n3\n4\ntwo\nbottom\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("file.txt", "top\nONE theirs\n1\n2\n3\n4\nTWO theirs\nbottom\n",
        "top\nONE ours\n1\n2\n3\n4\nTWO ours\nbottom\n");
    return repo.read("file.txt");
}

TEST_F(EditorGitTest, ConflictRegionsOfARealMergeResolveEachWay)
{
    std::string conflicted = merge_conflict(repo);
    // Opened directly, because the fixture's open would overwrite the conflicted file and commit
    // over it.
    editor = Editor::new_with_paths(repo.path(), repo.file_path("file.txt"), t);
    settle();
    auto regions = e().conflict_regions();
    ASSERT_EQ(regions->size(), 2u);
    EXPECT_EQ((*regions)[0].start_line, 1u);
    EXPECT_EQ(e().conflict_navigation_state()->count, 2u);

    editor->update(t.app(), [&](Editor& e, gui::Context<Editor>&) {
        // The lower region goes first. Resolving the upper one removes lines, after which the
        // start line noted for the lower one would no longer be right.
        e.resolve_conflict_region((*regions)[1].start_line, Editor::ConflictChoice::Both);
        e.resolve_conflict_region((*regions)[0].start_line, Editor::ConflictChoice::Incoming);
    });
    // Both keeps the current side first and the incoming one after it.
    EXPECT_EQ(editor_text(t, *editor), "top\nONE theirs\n1\n2\n3\n4\nTWO ours\nTWO theirs\nbottom\n");
    EXPECT_FALSE(e().has_unresolved_conflict_markers());

    // Accepting all current changes resolves from the bottom; one undo restores them.
    editor->update(t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
        // Brings the markers back, so that all regions can be resolved again from the same text.
        e.reload_from_disk(conflicted, cx);
        e.resolve_all_conflicts(Editor::ConflictChoice::Current);
    });
    EXPECT_EQ(editor_text(t, *editor), "top\nONE ours\n1\n2\n3\n4\nTWO ours\nbottom\n");
    editor->update(t.app(), [](Editor& e, gui::Context<Editor>&) { e.undo(); });
    EXPECT_EQ(editor_text(t, *editor), conflicted);
}

TEST(ConflictRegions, MarkersAndInterruptedRegions)
{
    struct Case {
        std::string name, text;
        size_t regions;
    };
    const std::vector<Case> cases {
        { "labels after the markers", "<<<<<<< HEAD\na\n=======\nb\n>>>>>>> other\n", 1 },
        { "a base section", "<<<<<<<\na\n|||||||\nbase\n=======\nb\n>>>>>>>\n", 1 },
        { "six characters are text", "<<<<<<\na\n=======\nb\n>>>>>>>\n", 0 },
        { "eight characters are a marker", "<<<<<<<<\na\n=======\nb\n>>>>>>>\n", 1 },
        { "a second start restarts", "<<<<<<<\nx\n<<<<<<<\na\n=======\nb\n>>>>>>>\n", 1 },
        { "no end", "<<<<<<<\na\n=======\nb\n", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_conflict_regions(buffer::TextBuffer::from_text(c.text)).size(), c.regions) << c.name;
    // In a long text the start marker may be cut between the text's chunks at any byte.
    for (size_t lead = 500; lead < 530; ++lead) {
        // Each lead shifts the start marker by one byte, from offset 501 up to 530, so a cut in
        // that span falls at a different place in the marker each time.
        auto text = std::string(lead, 'x') + "\n<<<<<<< HEAD\na\n=======\nb\n>>>>>>> other\n" + std::string(3000, 'y');
        EXPECT_EQ(find_conflict_regions(buffer::TextBuffer::from_text(text)).size(), 1u) << lead;
    }

    auto with_base
        = find_conflict_regions(buffer::TextBuffer::from_text("<<<<<<<\na\n|||||||\nbase\n=======\nb\n>>>>>>>"));
    ASSERT_EQ(with_base.size(), 1u);
    EXPECT_EQ(with_base[0], (ConflictRegion { 1, 2, 5, 6, 0, 7 }));
    auto kinds = conflict_line_kinds(with_base);
    EXPECT_FALSE(kinds.contains(3)); // base lines have no role
    EXPECT_EQ(kinds.at(4), ConflictLineKind::Separator);
}

TEST(LineEndings, AppliedHunksKeepEveryUntouchedLineEnding)
{
    // The diff is taken as the editor takes it: on texts whose CRs are off.
    struct Case {
        std::string base, target, want;
    };
    const Case cases[] = {
        { "one\r\ntwo\r\nthree\r\n", "one\nTWO\nthree\n", "one\r\nTWO\r\nthree\r\n" },
        // A file mixing endings keeps each untouched line's own ending.
        { "a\r\nb\nc\nd\n", "a\nB\nc\nd\n", "a\r\nB\nc\nd\n" },
        { "a\nb\r\nc\r\nd\r\n", "a\nb\nx\nc\nd\n", "a\nb\r\nx\r\nc\r\nd\r\n" },
        { "a\r\nb\r\n", "a\n", "a\r\n" },
    };
    for (const auto& c : cases) {
        // Without this, every line ending in CR LF would differ from the target and the hunk would
        // cover far more than the real change.
        std::string plain;
        for (char ch : c.base)
            if (ch != '\r')
                plain += ch;
        auto diff = git::diff::compute_buffer_diff(git::diff::DiffKind::Unstaged, plain, c.target);
        ASSERT_EQ(diff.hunks.size(), 1u) << c.target;
        auto applied = apply_hunk_keeping_line_endings(c.base, diff.hunks[0], git::diff::Direction::Forward);
        ASSERT_TRUE(applied) << c.target;
        EXPECT_EQ(*applied, c.want) << c.target;
        // Going back must give the exact first bytes. In the last case the hunk knows the removed
        // line only as "b" without its CR, yet it has to return with it.
        auto back = apply_hunk_keeping_line_endings(*applied, diff.hunks[0], git::diff::Direction::Reverse);
        ASSERT_TRUE(back) << c.target;
        EXPECT_EQ(*back, c.base) << c.target;
    }
}

} // namespace
} // namespace editor
