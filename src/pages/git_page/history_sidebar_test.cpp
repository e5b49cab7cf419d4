#include "pages/git_page/git_page_harness.h"
#include "pages/git_page/history_sidebar.h"

#include "editor/editor.h"

namespace workspace::git_page {
namespace {

using git::history::CommitChangedFile;
using git::history::CommitChangeStatus;
using git_test::ScratchRepo;

TEST(HistoryCommitFileRow, LabelsAreOneLineAndRenamesShowBothPaths)
{
    struct Case {
        CommitChangedFile file;
        std::string label;
        std::string letter;
    };
    for (const Case& c : std::vector<Case> {
             { { "src/a.txt", std::nullopt, CommitChangeStatus::Modified }, "src/a.txt", "M" },
             { { "new.txt", "old.txt", CommitChangeStatus::Renamed }, "old.txt -> new.txt", "R" },
             { { "copy.txt", "orig.txt", CommitChangeStatus::Copied }, "orig.txt -> copy.txt", "R" },
             { { "a\nb.txt", std::nullopt, CommitChangeStatus::Added }, "ab.txt", "A" },
             { { "bad\xff.txt", std::nullopt, CommitChangeStatus::Deleted }, "bad\xEF\xBF\xBD.txt", "D" },
             { { "link", std::nullopt, CommitChangeStatus::Typechange }, "link", "T" },
         }) {
        auto row = HistoryCommitFileRow::from_commit_file(c.file);
        EXPECT_EQ(row.label, c.label);
        EXPECT_EQ(row.path, c.file.path); // the exact bytes open the file
        EXPECT_EQ(history_status_letter(row.status), c.letter);
    }
}

class HistorySidebarTest : public GitPageTest {
protected:
    HistorySidebarTest()
    {
        repo.write("a.txt", "one\n");
        repo.write("notes.md", "# Notes\n");
        repo.commit_all("add files");
        repo.git({ "mv", "a.txt", "renamed.txt" });
        repo.write("notes.md", "# Notes\n\nmore\n");
        repo.commit_all("rename and edit");
        repo.git({ "commit", "-q", "--allow-empty", "-m", "nothing changed" });
    }

    std::string id_of(std::string_view rev) { return kit::trim_query(repo.git({ "rev-parse", std::string(rev) })); }

    void open_history()
    {
        open_page(&repo);
        window->simulate_click("sidebar-mode-toggle-button");
        settle();
        ASSERT_EQ(state().sidebar_mode(), GitSidebarMode::History);
    }

    const kit::TreeState& tree() { return state().history().state().tree->read(t); }
    std::vector<std::string> visible_rows()
    {
        std::vector<std::string> out;
        for (const auto& entry : tree().entries())
            out.push_back(entry.label());
        return out;
    }
    void toggle(std::string_view row_id)
    {
        window->simulate_click(row_id);
        // The files are queued for the next frame and then read on the pool.
        settle();
        t.advance_clock(std::chrono::milliseconds(20));
        settle();
    }
    std::string shown_text()
    {
        auto editor = state().diff_area().read(t).editor();
        return editor ? editor->read(t).text().rope().to_string() : "<no editor>";
    }

    ScratchRepo repo;
};

TEST_F(HistorySidebarTest, ExpandingACommitLoadsItsFilesOnceAndAFileOpensAsOfThatCommit)
{
    repo.write("renamed.txt", "working copy\n");
    open_history();
    const std::string empty = id_of("HEAD"), rename = id_of("HEAD~1"), first = id_of("HEAD~2");
    EXPECT_EQ(visible_rows(), (std::vector<std::string> { "nothing changed", "rename and edit", "add files" }));
    // Switching to History selects the first commit and gives the tree the keys.
    ASSERT_TRUE(tree().selected_entry());
    EXPECT_EQ(tree().selected_entry()->id(), "history-commit:" + empty);
    EXPECT_TRUE(tree().focus_handle().is_focused(window->window()));
    EXPECT_NE(text("history-commit:" + rename).find("rename and edit"), std::string::npos);

    toggle("history-commit:" + rename);
    EXPECT_EQ(visible_rows(),
        (std::vector<std::string> {
            "nothing changed", "rename and edit", "notes.md", "a.txt -> renamed.txt", "add files" }));
    EXPECT_EQ(text("history-file:" + rename + ":1"), "R a.txt -> renamed.txt");
    toggle("history-commit:" + empty);
    EXPECT_EQ(text("history-empty:" + empty), "No files changed");

    // Collapsed and expanded again: the files are there at once, nothing is read again.
    toggle("history-commit:" + rename);
    EXPECT_FALSE(window->find("history-file:" + rename + ":0"));
    window->simulate_click("history-commit:" + rename);
    window->draw();
    EXPECT_FALSE(state().history().state().loading_files.contains(rename));
    EXPECT_EQ(text("history-file:" + rename + ":1"), "R a.txt -> renamed.txt");

    // Choosing a file shows it as that commit has it, read-only, with the commit's diff.
    toggle("history-file:" + rename + ":1");
    EXPECT_EQ(state().selected_file(), "renamed.txt");
    EXPECT_EQ(state().diff_area().read(t).history_commit(), rename);
    EXPECT_EQ(shown_text(), "one\n");
    EXPECT_TRUE(state().diff_area().read(t).editor()->read(t).read_only());
    EXPECT_EQ(state().history().state().opened_file, (OpenedHistoryFile { rename, "renamed.txt" }));
    // The working copy's change lends it no letter, and a poll does not close it.
    EXPECT_FALSE(window->find("editor-status-letter"));
    t.advance_clock(state().poll_delay());
    settle();
    EXPECT_EQ(shown_text(), "one\n");

    // Moving the selection with the keys onto another file opens that one.
    window->simulate_keystrokes("up");
    settle();
    EXPECT_EQ(state().selected_file(), "notes.md");
    EXPECT_EQ(shown_text(), "# Notes\n\nmore\n");

    // Opening the working-tree file of the same path leaves history.
    on_page([&](GitPage& p, auto& cx) { p.open_file("renamed.txt", RevealConflict::No, cx); });
    settle();
    EXPECT_EQ(shown_text(), "working copy\n");
    EXPECT_FALSE(state().diff_area().read(t).history_commit());
    EXPECT_FALSE(state().history().state().opened_file);
    (void)first;
}

TEST_F(HistorySidebarTest, ANewHistoryKeepsWhatItStillHoldsAndDropsRewrittenCommits)
{
    open_history();
    const std::string rename = id_of("HEAD~1"), empty = id_of("HEAD");
    toggle("history-commit:" + rename);
    toggle("history-commit:" + empty);
    toggle("history-file:" + rename + ":0");
    ASSERT_EQ(state().history().state().opened_file, (OpenedHistoryFile { rename, "notes.md" }));

    // A commit on top: the older commits keep their files and expansion, the selection
    // stays where it was.
    repo.write("later.txt", "later\n");
    repo.commit_all("later work");
    t.advance_clock(state().poll_delay());
    settle();
    ASSERT_EQ(state().history().commits().size(), 4u);
    EXPECT_EQ(visible_rows().front(), "later work");
    EXPECT_TRUE(state().history().state().loaded_files.contains(rename));
    EXPECT_TRUE(state().history().state().expanded.contains(rename));
    EXPECT_EQ(tree().selected_entry()->id(), "history-file:" + rename + ":0");

    // Rewriting the last three commits drops their caches and the opened file's mark; the
    // diff area keeps showing the file.
    repo.git({ "reset", "-q", "--hard", id_of("HEAD~3") });
    repo.git({ "commit", "-q", "--allow-empty", "-m", "rewritten" });
    t.advance_clock(state().poll_delay());
    settle();
    EXPECT_EQ(visible_rows(), (std::vector<std::string> { "rewritten", "add files" }));
    EXPECT_FALSE(state().history().state().loaded_files.contains(rename));
    EXPECT_FALSE(state().history().state().expanded.contains(empty));
    EXPECT_FALSE(state().history().state().opened_file);
    EXPECT_EQ(state().selected_file(), "notes.md");
}

TEST_F(HistorySidebarTest, ARepositoryWithoutCommitsSaysSoAndLateFileListsAreDropped)
{
    ScratchRepo fresh;
    fresh.write("x.txt", "x\n");
    open_history();
    const std::string rename = id_of("HEAD~1");
    // Expanded, and the repository changes before the files arrive: nothing is applied.
    window->simulate_click("history-commit:" + rename);
    settle();
    on_page([&](GitPage& p, auto& cx) { p.set_selected_repo(fresh.path(), cx); });
    settle();
    EXPECT_TRUE(state().history().state().loaded_files.empty());
    EXPECT_FALSE(state().history().loading());
    EXPECT_EQ(text("git-history-empty-container"), "No commits to display");
}

} // namespace
} // namespace workspace::git_page
