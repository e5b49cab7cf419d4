/*
 * Drives the Git page against real scratch repositories and checks what staging, unstaging,
 * discarding and restoring do to files and index. A test builds a repository, opens it in the
 * page, then acts either by a simulated click or by calling the page inside an update. Pending
 * work has to settle before anything is checked, since the effects show up in separate places:
 * git's own status output, the open dialog, the notification list and the recorded breadcrumbs.
 * Where an action can lose work, the tests check both the question asked and the state of the disk
 * after the answer.
 */
#include "pages/git_page/git_page_harness.h"

#include <filesystem>
#include <fstream>

namespace workspace::git_page {
namespace {

using git_test::ScratchRepo;

class StagingTest : public GitPageTest {
protected:
    // Column one of the output is the index and column two the working tree, so the leading blank
    // of " M a.txt" carries meaning: the expectations below rely on it surviving the trim.
    std::string git_status(const ScratchRepo& repo) { return git_test::trim(repo.git({ "status", "--porcelain" })); }
    // Runs `f` inside a page update, then settles, so that a check on the next line sees the
    // finished action and not one still under way.
    template<typename F> void on_page(F f)
    {
        page->update(t, [&](GitPage& p, gui::Context<GitPage>& cx) { f(p, cx); });
        settle();
    }
    std::string dialog_text() { return text("alert-dialog-title") + " " + text("alert-dialog-description"); }
    // Gives nullopt both when the window has no root and when nothing is shown. More than one
    // notification fails the test without stopping it, which is how callers learn that a newer one
    // replaced the older instead of piling up.
    std::optional<kit::Notification> shown_notification()
    {
        auto root = kit::root_of(window->window(), t);
        if (!root)
            return std::nullopt;
        auto all = root->read(t).notifications();
        if (all.empty())
            return std::nullopt;
        EXPECT_EQ(all.size(), 1u);
        return all.back();
    }
};

TEST_F(StagingTest, RowAndHeaderButtonsStageAndUnstageFilesAndEverything)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "a2\n");
    repo.write("b.txt", "b2\n");
    repo.write("c.txt", "new\n");
    open_repo(repo);
    // Recording starts once the repository is open, as the list compared at the end is exact and
    // should hold only what the staging actions leave.
    record_breadcrumbs();

    // The first row's stage button.
    window->simulate_click("stage-0");
    settle();
    EXPECT_EQ(git_status(repo), "M  a.txt\n M b.txt\n?? c.txt");
    EXPECT_EQ(text("git-file-section-0"), "Staged Changes (1)");
    on_page([](GitPage& p, auto& cx) {
        p.toggle_stage_file_row("a.txt", ChangeKind::Modified, StageDirection::Unstage, cx);
    });
    EXPECT_EQ(git_status(repo), " M a.txt\n M b.txt\n?? c.txt");

    window->simulate_click("stage-all-button");
    settle();
    EXPECT_EQ(git_status(repo), "M  a.txt\nM  b.txt\nA  c.txt");
    window->simulate_click("stage-all-button");
    settle();
    EXPECT_EQ(git_status(repo), " M a.txt\n M b.txt\n?? c.txt");
    // A row's button acts on its file without opening it.
    EXPECT_FALSE(state().selected_file());
    EXPECT_EQ(git_breadcrumbs(),
        (std::vector<std::string> { "Stage file started", "Stage file succeeded", "Unstage file started",
            "Unstage file succeeded", "Stage all started", "Stage all succeeded", "Unstage all started",
            "Unstage all succeeded" }));
    EXPECT_FALSE(shown_notification());
}

TEST_F(StagingTest, StagingAConflictedFileAsksUnlessTheEditorShowsItResolved)
{
    ScratchRepo repo;
    repo.write("c.txt", "base\n");
    repo.write("d.txt", "base\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n");
    open_repo(repo);
    ASSERT_TRUE(state().status().merge_in_progress);

    // No editor open: asked; cancelling stages nothing.
    on_page([](GitPage& p, auto& cx) {
        p.toggle_stage_file_row("c.txt", ChangeKind::Conflicted, StageDirection::Stage, cx);
    });
    ASSERT_TRUE(dialog_open());
    EXPECT_NE(dialog_text().find("Stage c.txt and mark its merge conflicts as resolved?"), std::string::npos)
        << dialog_text();
    answer("alert-dialog-cancel");
    // "UU" means both sides of the merge are still unmerged in the index, so cancelling left the
    // conflict as it was.
    EXPECT_EQ(git_status(repo), "UU c.txt");

    // The stage-all button asks too.
    window->simulate_click("stage-all-button");
    settle();
    ASSERT_TRUE(dialog_open());
    answer("alert-dialog-ok");
    // Accepting stages the file as the merge left it on disk, and the index entry stops being
    // unmerged: "UU" becomes "M ".
    EXPECT_EQ(git_status(repo), "M  c.txt");
}

TEST_F(StagingTest, AResolvedConflictInTheOpenEditorStagesWithoutAsking)
{
    ScratchRepo repo;
    repo.write("c.txt", "base\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n");
    // Written before the page opens the file, so the editor and the disk both hold the text
    // without markers.
    repo.write("c.txt", "resolved\n");
    open_repo(repo);
    on_page([](GitPage& p, auto& cx) { p.open_file("c.txt", RevealConflict::No, cx); });
    ASSERT_TRUE(state().diff_area().read(t).editor());
    on_page([](GitPage& p, auto& cx) {
        p.toggle_stage_file_row("c.txt", ChangeKind::Conflicted, StageDirection::Stage, cx);
    });
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(git_status(repo), "M  c.txt");
}

// Staging a conflicted file looks at that file's own text: the diff area showing another
// file without markers, or the same file resolved but not saved, still asks.
TEST_F(StagingTest, AConflictedFileIsStagedWithoutAskingOnlyWhenItsOwnTextHasNoMarkers)
{
    ScratchRepo repo;
    repo.write("c.txt", "base\n");
    repo.write("m.txt", "base\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("c.txt", "theirs\n", "ours\n");
    // Gives the page a second changed file to show, one that has no conflict.
    repo.write("m.txt", "edited\n");
    open_repo(repo);

    on_page([](GitPage& p, auto& cx) { p.open_file("m.txt", RevealConflict::No, cx); });
    ASSERT_TRUE(state().diff_area().read(t).editor());
    on_page([](GitPage& p, auto& cx) {
        p.toggle_stage_file_row("c.txt", ChangeKind::Conflicted, StageDirection::Stage, cx);
    });
    ASSERT_TRUE(dialog_open()) << "another file shown without markers says nothing of this one";
    answer("alert-dialog-cancel");
    // m.txt is listed too, on a later line, so only the first 8 characters are compared, exactly
    // the length of "UU c.txt".
    EXPECT_EQ(git_status(repo).substr(0, 8), "UU c.txt");

    // The conflicted file resolved in the editor but not saved: the markers are still on
    // disk, which is what staging takes.
    on_page([](GitPage& p, auto& cx) { p.open_file("c.txt", RevealConflict::No, cx); });
    auto editor = state().diff_area().read(t).editor();
    ASSERT_TRUE(editor);
    editor->update(t.app(), [&](editor::Editor& e, gui::Context<editor::Editor>& cx) {
        // Selecting from 0 to the text's length makes the replacement below, which names no range,
        // cover the whole document, markers included.
        e.set_selection({ 0, e.text().len() }, cx);
        e.replace_text_in_range(std::nullopt, "resolved\n", cx);
    });
    // This edit goes to the editor directly and not through `on_page`, so it has to be settled by
    // hand.
    settle();
    on_page([](GitPage& p, auto& cx) {
        p.toggle_stage_file_row("c.txt", ChangeKind::Conflicted, StageDirection::Stage, cx);
    });
    ASSERT_TRUE(dialog_open()) << "an unsaved resolution leaves the markers on disk";
    answer("alert-dialog-cancel");
    EXPECT_EQ(git_status(repo).substr(0, 8), "UU c.txt");
}

TEST_F(StagingTest, DiscardingAsksThenRestoresATrackedFileAndDeletesAnUntrackedLinkNotItsTarget)
{
    ScratchRepo repo;
    test_support::ScratchDir outside;
    const auto target = outside.path() / "precious.txt";
    // The stream is a temporary, closed at the end of this statement, so the content is on disk
    // before the link is made.
    std::ofstream(target) << "keep\n";
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    std::filesystem::create_symlink(target, repo.file_path("link"));
    open_repo(repo);
    ASSERT_EQ(state().status().entries.size(), 2u);

    on_page([&](GitPage& p, auto& cx) {
        p.restore_file_click_action(window->window(), "a.txt", ChangeKind::Modified, cx);
    });
    ASSERT_TRUE(dialog_open());
    EXPECT_NE(dialog_text().find("Restore file?"), std::string::npos);
    EXPECT_NE(dialog_text().find("Discard changes in a.txt?"), std::string::npos);
    answer("alert-dialog-ok");
    EXPECT_EQ(repo.read("a.txt"), "a\n");

    on_page([&](GitPage& p, auto& cx) {
        p.restore_file_click_action(window->window(), "link", ChangeKind::Untracked, cx);
    });
    ASSERT_TRUE(dialog_open());
    EXPECT_NE(dialog_text().find("Delete link from disk?"), std::string::npos);
    answer("alert-dialog-ok");
    // `is_symlink` looks at the link itself, while `exists` follows links; the target is therefore
    // checked by its own path.
    EXPECT_FALSE(std::filesystem::is_symlink(repo.file_path("link")));
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(state().status().entries.empty());
}

// Restore all throws away only what its confirmation showed: a change that appears while
// the dialog is open makes it ask again about the new set.
TEST_F(StagingTest, RestoreAllAsksAgainWhenTheChangesDifferFromWhatItShowed)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    open_repo(repo);

    window->simulate_click("restore-all-button");
    settle();
    ASSERT_TRUE(dialog_open());
    EXPECT_NE(dialog_text().find("Discard all changes in the repository?"), std::string::npos);

    repo.write("new.txt", "fresh work\n");
    // Moving the clock by one poll delay lets the page notice new.txt while the dialog is open,
    // taking the entries from one to two.
    t.advance_clock(state().poll_delay());
    settle();
    ASSERT_EQ(state().status().entries.size(), 2u);
    answer("alert-dialog-ok");
    // The first OK answered a question about a.txt alone, so it must restore nothing; the second
    // dialog's wording now mentions untracked files as well.
    EXPECT_EQ(repo.read("a.txt"), "changed\n");
    ASSERT_TRUE(dialog_open());
    EXPECT_NE(dialog_text().find("Discard all tracked changes and delete all untracked files?"), std::string::npos);
    answer("alert-dialog-ok");
    EXPECT_EQ(repo.read("a.txt"), "a\n");
    EXPECT_FALSE(repo.exists("new.txt"));
    EXPECT_TRUE(state().status().entries.empty());
}

// A failure shows one notification whose title names the file as text (line breaks
// dropped) and whose message is the outermost error; a second failure replaces it.
TEST_F(StagingTest, FailuresShowOneNotificationWithTheFileNameAsText)
{
    ScratchRepo repo;
    repo.write("a\nb.txt", "x\n");
    repo.write("c.txt", "y\n");
    open_repo(repo);
    record_breadcrumbs();
    // Git takes this lock file to mean that another process is writing the index, so each attempt
    // to stage fails while it exists. It is created after the repository is opened.
    repo.write(".git/index.lock", "");

    on_page([](GitPage& p, auto& cx) { p.stage_file_action("a\nb.txt", cx); });
    auto shown = shown_notification();
    ASSERT_TRUE(shown);
    // The line break in "a\nb.txt" is dropped, which leaves "ab.txt" on a single title line.
    EXPECT_EQ(shown->title, "Failed to stage ab.txt");
    EXPECT_EQ(shown->type, kit::NotificationType::Error);
    EXPECT_FALSE(shown->message.empty());

    on_page([](GitPage& p, auto& cx) { p.stage_all_action(cx); });
    shown = shown_notification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "Stage all failed");
    // (The row's click also opened the file.)
    auto crumbs = git_breadcrumbs();
    std::erase(crumbs, "Opened file in git page");
    EXPECT_EQ(crumbs,
        (std::vector<std::string> {
            "Stage file started", "Stage file failed", "Stage all started", "Stage all failed" }));
}

} // namespace
} // namespace workspace::git_page
