#include "pages/git_page/git_page_harness.h"

#include "editor/editor.h"
#include "editor/file_watch.h"
#include "gui/folder_prompt.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"

#include "editor/actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace workspace::git_page {
namespace {

using namespace std::chrono_literals;
using git_test::ScratchRepo;

// A repository with one file of each kind the list tells apart: staged (added), unstaged
// (modified), partly staged, untracked and conflicted.
void make_every_kind(const ScratchRepo& repo)
{
    repo.write("conflict.txt", "base\n");
    repo.write("modified.txt", "one\n");
    repo.write("partial.txt", "one\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting("conflict.txt", "theirs\n", "ours\n", "other");
    repo.write("added.txt", "new\n");
    repo.git({ "add", "added.txt" });
    repo.write("modified.txt", "two\n");
    repo.write("partial.txt", "two\n");
    repo.git({ "add", "partial.txt" });
    repo.write("partial.txt", "three\n");
    repo.write("untracked.txt", "?\n");
}

TEST_F(GitPageTest, WithoutRecentRepositoriesShowsTheEmptyStateAndOpensAFolder)
{
    open_page();
    EXPECT_FALSE(state().selected_repo());
    t.advance_clock(kPollInterval);
    EXPECT_FALSE(state().polling()) << "no repository, no status poll";
    EXPECT_TRUE(window->find("git-repository-empty-state"));
    EXPECT_NE(text("git-repository-empty-state").find("to add a repository."), std::string::npos);
    EXPECT_FALSE(window->find("git-sidebar"));

    // The terminal stays out of the empty state even when asked for.
    page->update(t, [&](GitPage& p, auto& cx) { p.toggle_terminal_sidebar_visibility(window->window(), cx); });
    settle();
    EXPECT_FALSE(window->find("git-terminal-panel"));

    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    prompt->answer = repo.path();
    window->simulate_click("git-empty-state-open-repository");
    settle();
    EXPECT_EQ(prompt->prompts, (std::vector<std::string> { "Select a repository" }));
    ASSERT_TRUE(state().selected_repo());
    EXPECT_EQ(state().selected_repo()->string(), repo.path());
    EXPECT_TRUE(state().polling());
    EXPECT_EQ(config::ConfigStore::load_recent_repositories().front().path, repo.path());
    EXPECT_EQ(state().recent_repo_items().size(), 1u);
    EXPECT_TRUE(state().recent_repo_items().front().selected);
    // The terminal sidebar comes back as it was once there is a repository.
    EXPECT_TRUE(window->find("git-terminal-panel"));
    EXPECT_EQ(text("git-file-row-0-0"), "U a.txt");

    // The same folder chosen again with a trailing or doubled separator is the same
    // repository: no second row, no reload.
    for (const std::string& again : { repo.path() + "/", repo.path() + "//" }) {
        prompt->answer = again;
        page->update(t, [&](GitPage& p, auto& cx) { p.start_open_repository(cx); });
        settle();
        EXPECT_EQ(state().selected_repo()->string(), repo.path()) << again;
        EXPECT_EQ(config::ConfigStore::load_recent_repositories().size(), 1u) << again;
        EXPECT_EQ(state().recent_repo_items().size(), 1u) << again;
    }
}

// A folder that holds no repository (or no working tree) is said to be one, instead of a
// repository without changes, and never joins or moves up the recent repositories.
TEST_F(GitPageTest, AFolderThatIsNoRepositoryIsSaidSoAndStaysOutOfTheRecentList)
{
    ScratchRepo repo, gone;
    repo.write("a.txt", "a\n");
    gone.write("g.txt", "g\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    config::ConfigStore::persist_recent_repository(gone.path());
    std::filesystem::remove_all(gone.file_path(".git"));
    auto recent = [] {
        std::vector<std::string> paths;
        for (const auto& r : config::ConfigStore::load_recent_repositories())
            paths.push_back(r.path);
        return paths;
    };

    // The most recent one stopped being a repository.
    open_page();
    EXPECT_EQ(text("git-repository-error-cause"), "Not a git repository");
    EXPECT_EQ(text("git-repository-error-path"), gone.path());
    EXPECT_FALSE(window->find("git-file-list-empty"));
    EXPECT_FALSE(window->find("git-sidebar"));

    on_page([&](GitPage& p, auto& cx) { p.set_selected_repo(repo.path(), cx); });
    settle();
    EXPECT_FALSE(window->find("git-repository-error-state"));
    EXPECT_EQ(text("git-file-row-0-0"), "U a.txt");
    EXPECT_EQ(recent(), (std::vector<std::string> { repo.path(), gone.path() }));

    test_support::ScratchDir holder;
    const std::string plain = holder.string() + "/plain";
    std::filesystem::create_directories(plain + "/sub");
    const std::string bare = holder.string() + "/bare.git";
    repo.git({ "init", "-q", "--bare", bare });
    struct Case {
        std::string folder;
        std::string cause;
    };
    const Case cases[] = {
        { plain, "Not a git repository" },
        { holder.string() + "/missing", "No such folder" },
        { bare, "\"" + bare + "\" is a bare repository: it has no working tree" },
        { gone.path(), "Not a git repository" },
    };
    for (const auto& c : cases) {
        prompt->answer = c.folder;
        on_page([](GitPage& p, auto& cx) { p.start_open_repository(cx); });
        settle();
        ASSERT_TRUE(state().selected_repo()) << c.folder;
        EXPECT_EQ(state().selected_repo()->string(), c.folder);
        EXPECT_EQ(text("git-repository-error-cause"), c.cause) << c.folder;
        EXPECT_EQ(text("git-repository-error-path"), c.folder);
        EXPECT_FALSE(window->find("git-file-list-empty")) << c.folder;
        EXPECT_TRUE(state().status().entries.empty()) << c.folder;
        EXPECT_EQ(recent(), (std::vector<std::string> { repo.path(), gone.path() })) << c.folder;
        for (const auto& item : state().recent_repo_items())
            EXPECT_TRUE(item.path == repo.path() || item.path == gone.path()) << item.path;
    }

    // The error state's own button opens another folder.
    prompt->answer = repo.path();
    click("git-error-state-open-repository");
    EXPECT_FALSE(state().repository_error());
    EXPECT_EQ(text("git-file-row-0-0"), "U a.txt");
}

// In a narrow window the sidebar and the terminal give up width, down to their least
// widths, before the diff area goes below its own.
TEST_F(GitPageTest, TheDiffAreaKeepsItsLeastWidthInNarrowWindows)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    open_page_on(repo);
    on_page([&](GitPage& p, auto& cx) { p.toggle_terminal_sidebar_visibility(window->window(), cx); });
    settle();
    auto width = [&](std::string_view id) { return window->find(id)->bounds.size.width; };
    // 820 px is the main window's least width.
    for (float w : { 820.f, 960.f, 1100.f, 1400.f }) {
        SCOPED_TRACE(w);
        window->resize({ w, 600 });
        window->draw();
        ASSERT_TRUE(window->find("git-terminal-panel"));
        EXPECT_GE(width("git-diff-area"), kMinDiffAreaWidth - 0.5f);
        EXPECT_GE(width("git-terminal-panel"), kMinTerminalWidth - 0.5f);
        EXPECT_GE(width("git-sidebar"), kMinSidebarWidth - 0.5f);
        EXPECT_LE(window->find("git-terminal-panel")->bounds.right(), w + 0.5f);
    }
    // At a comfortable width the diff area has the room the others do not need.
    EXPECT_GT(width("git-diff-area"), 500);

    on_page([&](GitPage& p, auto& cx) { p.toggle_terminal_sidebar_visibility(window->window(), cx); });
    window->resize({ 820, 600 });
    settle();
    EXPECT_FALSE(window->find("git-terminal-panel"));
    EXPECT_GE(width("git-diff-area"), 820 - 400 - 1 - 0.5f);
}

TEST_F(GitPageTest, ListsEveryKindWithItsLetterInStagedAndChangesSections)
{
    ScratchRepo repo;
    make_every_kind(repo);
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();

    ASSERT_TRUE(state().selected_repo());
    EXPECT_EQ(text("git-file-section-0"), "Staged Changes (2)");
    EXPECT_EQ(text("git-file-section-1"), "Changes (4)");
    // Staged: added.txt, partial.txt. Changes: conflict, modified, partial, untracked.
    EXPECT_EQ(text("git-file-row-0-0"), "A added.txt");
    EXPECT_EQ(text("git-file-row-0-1"), "M partial.txt");
    EXPECT_EQ(text("git-file-row-1-0"), "U conflict.txt");
    EXPECT_EQ(text("git-file-row-1-1"), "M modified.txt");
    EXPECT_EQ(text("git-file-row-1-3"), "U untracked.txt");
    EXPECT_EQ(text("git-sidebar-change-count"), "5");
    EXPECT_TRUE(state().status().merge_in_progress);
    EXPECT_TRUE(window->find("abort-merge-button"));
    EXPECT_TRUE(window->find("commit-conflicts-warning"));
    EXPECT_FALSE(window->find("commit-button-main")->enabled);
    EXPECT_TRUE(state().status().has_staged_changes);

    auto active = ActiveLocalRepoStore::get(t);
    ASSERT_TRUE(active);
    EXPECT_EQ(active->branch, "main");
    EXPECT_TRUE(active->has_changes);
}

TEST_F(GitPageTest, AnOutsideChangeAppearsAtTheNextPollAndAGoneFileCloses)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    ASSERT_EQ(state().status().entries.size(), 1u);

    window->simulate_click("git-file-row-0-0");
    settle();
    EXPECT_EQ(state().selected_file(), "a.txt");
    EXPECT_NE(text("git-diff-area").find("a.txt"), std::string::npos);

    repo.write("b.txt", "b\n");
    t.advance_clock(400ms);
    window->draw();
    EXPECT_EQ(state().status().entries.size(), 1u);
    t.advance_clock(400ms);
    window->draw();
    ASSERT_EQ(state().status().entries.size(), 2u);
    EXPECT_EQ(text("git-file-row-0-1"), "U b.txt");

    // Polls that find the repository as it was draw nothing: an idle page stays idle.
    const auto frames = window->window().frame_number();
    for (int poll = 0; poll < 3; ++poll) {
        t.advance_clock(state().poll_delay());
        window->draw();
    }
    EXPECT_EQ(window->window().frame_number(), frames);
    EXPECT_EQ(text("git-file-row-0-1"), "U b.txt");

    // Committed by another program: the next poll no longer lists it and closes it.
    repo.commit_all("outside");
    t.advance_clock(state().poll_delay());
    window->draw();
    EXPECT_TRUE(state().status().entries.empty());
    EXPECT_FALSE(state().selected_file());
    EXPECT_TRUE(window->find("git-file-list-empty"));
}

// With the kernel's watch of the repository's folders, as the application runs: a poll of
// a repository nobody touched reads nothing, draws nothing and wakes neither the UI
// thread nor the pool; an outside change (a new file, a commit, a merge that stops at a
// conflict) still shows at a poll.
TEST_F(GitPageTest, AWatchedRepositoryIsReadOnlyWhenSomethingChanged)
{
    editor::set_file_watching(true);
    struct Restore {
        ~Restore() { editor::set_file_watching(false); }
    } restore;
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    ASSERT_EQ(state().status().entries.size(), 1u);
    // The first poll reads and starts watching.
    t.advance_clock(state().poll_delay());
    window->draw();
    if (!state().watching_status())
        GTEST_SKIP() << "no inotify watch of this filesystem";

    // The terminal's shell prints its prompt and falls quiet.
    t.advance_clock(2s);
    window->draw();
    ASSERT_EQ(t.clock().pending_main_thread_timers(), 0u);

    gui::Dispatcher& dispatcher = *gui::Dispatcher::current();
    const auto reads = status_reads();
    const auto posts = dispatcher.foreground_posts();
    const auto frames = window->window().frame_number();
    for (int poll = 0; poll < 5; ++poll)
        t.advance_clock(state().poll_delay());
    EXPECT_EQ(status_reads(), reads) << "reads by five polls of an idle repository";
    EXPECT_EQ(dispatcher.foreground_posts(), posts) << "jobs for the UI thread from five idle polls";
    window->draw();
    EXPECT_EQ(window->window().frame_number(), frames);
    EXPECT_TRUE(state().polling());

    // The kernel's event reaches the watch on its own thread: polls until it shows.
    auto poll_until = [&](const char* what, auto shown) {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!shown() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(2ms);
            t.advance_clock(state().poll_delay());
            window->draw();
        }
        EXPECT_TRUE(shown()) << what;
    };
    repo.write("dir/b.txt", "b\n");
    poll_until("a new file in a new folder", [&] { return state().status().entries.size() == 2; });
    EXPECT_EQ(state().status().entries.back().path, "dir/b.txt");
    repo.write("dir/c.txt", "c\n");
    poll_until("a file in the folder made since", [&] { return state().status().entries.size() == 3; });
    repo.commit_all("outside");
    poll_until("a commit", [&] { return state().status().entries.empty(); });
    (void)repo.merge_conflicting("a.txt", "theirs\n", "ours\n", "other");
    poll_until("a merge stopped at a conflict", [&] { return state().status().merge_in_progress; });
    EXPECT_TRUE(state().status().has_conflicts());
}

TEST_F(GitPageTest, APollThatMovesTheSelectedRowLeavesTheListWhereTheUserScrolledIt)
{
    ScratchRepo repo;
    const auto name = [](int i) { return std::string(i < 10 ? "f-0" : "f-") + std::to_string(i) + ".txt"; };
    for (int i = 0; i < 80; ++i)
        repo.write(name(i), "a\n");
    repo.commit_all("base");
    for (int i = 0; i < 80; ++i)
        repo.write(name(i), "changed\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    ASSERT_EQ(state().status().entries.size(), 80u);

    window->simulate_click("git-file-row-0-2");
    settle();
    ASSERT_EQ(state().selected_file(), "f-02.txt");
    const auto list_top = [&] { return state().file_list().read(t).scroll_handle().scroll_top(); };
    auto row = window->find("git-file-row-0-2");
    ASSERT_TRUE(row);
    window->simulate_scroll(row->bounds.center(), { 0, -1500 });
    window->draw();
    const float scrolled = list_top();
    ASSERT_GT(scrolled, 500.0f);
    ASSERT_FALSE(window->find("git-file-row-0-2"));

    // A file added above the selected one moves its row; the list stays put.
    repo.write("a-new.txt", "new\n");
    t.advance_clock(state().poll_delay());
    window->draw();
    ASSERT_EQ(state().status().entries.size(), 81u);
    EXPECT_EQ(state().selected_file(), "f-02.txt");
    EXPECT_EQ(list_top(), scrolled);

    // Choosing another file still brings it into view.
    page->update(t, [](GitPage& p, auto& cx) { p.open_file("f-01.txt", RevealConflict::No, cx); });
    settle();
    EXPECT_TRUE(window->find("git-file-row-0-2"));
    EXPECT_LT(list_top(), scrolled);
}

TEST_F(GitPageTest, AReloadOfTheRepositoryLeftBehindIsDropped)
{
    ScratchRepo first, second;
    first.write("first.txt", "1\n");
    second.write("second.txt", "2\n");
    open_page();
    page->update(t, [&](GitPage& p, auto& cx) {
        p.set_selected_repo(first.path(), cx);
        p.set_selected_repo(second.path(), cx);
        EXPECT_TRUE(p.status_refreshing());
    });
    EXPECT_TRUE(GitPageHandle::is_refreshing(t));
    settle();
    ASSERT_EQ(state().status().entries.size(), 1u);
    EXPECT_EQ(state().status().entries.front().path, "second.txt");
    EXPECT_FALSE(GitPageHandle::is_refreshing(t));
    EXPECT_EQ(state().recent_repo_items().front().path, second.path());
    EXPECT_TRUE(state().recent_repo_items().front().selected);
    EXPECT_EQ(state().recent_repo_items().size(), 2u);

    // A reload whose status cannot be read empties the view but keeps the repository.
    std::filesystem::rename(second.file_path(".git"), second.file_path("moved-git"));
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_TRUE(state().selected_repo());
    EXPECT_TRUE(state().status().entries.empty());
    EXPECT_FALSE(state().status().branch);
    std::filesystem::rename(second.file_path("moved-git"), second.file_path(".git"));
    t.advance_clock(state().poll_delay());
    window->draw();
    EXPECT_EQ(state().status().entries.size(), 1u);
}

// Nothing the user typed is dropped by a repository switch or by a poll that no longer
// lists the file.
TEST_F(GitPageTest, UnsavedEditsSurviveARepositorySwitchAndAPoll)
{
    ScratchRepo repo, other;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    other.write("o.txt", "o\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    window->simulate_click("git-file-row-0-0");
    settle();
    ASSERT_EQ(state().selected_file(), "a.txt");
    type_in_editor("mine ");

    page->update(t, [&](GitPage& p, auto& cx) { p.set_selected_repo(other.path(), cx); });
    settle();
    ASSERT_TRUE(dialog_open());
    answer("unsaved-cancel");
    EXPECT_EQ(state().selected_repo()->string(), repo.path());
    EXPECT_EQ(state().selected_file(), "a.txt");

    // Committed elsewhere: the poll no longer lists it, the edited file stays.
    repo.git({ "commit", "-qam", "elsewhere" });
    t.advance_clock(state().poll_delay());
    settle();
    EXPECT_TRUE(state().status().entries.empty());
    ASSERT_TRUE(dialog_open());
    answer("unsaved-cancel");
    EXPECT_EQ(state().diff_area().read(t).open_path(), "a.txt");
    EXPECT_TRUE(state().diff_area().read(t).has_unsaved_edits(t));

    page->update(t, [&](GitPage& p, auto& cx) { p.set_selected_repo(other.path(), cx); });
    settle();
    answer("unsaved-discard");
    EXPECT_EQ(state().selected_repo()->string(), other.path());
    EXPECT_FALSE(state().selected_file());
    EXPECT_EQ(state().status().entries.size(), 1u);
}

// Ctrl+S saves the file the diff area shows while the keyboard is anywhere on the page,
// not only in the editor.
TEST_F(GitPageTest, SaveWorksWhileThePageHasTheKeyboard)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    repo.write("a.txt", "changed\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    window->simulate_click("git-file-row-0-0");
    settle();
    type_in_editor("mine ");
    ASSERT_TRUE(state().diff_area().read(t).has_unsaved_edits(t));

    state().focus_handle().focus(window->window()); // the page, not the editor
    ASSERT_TRUE(window->dispatch_action(editor::Save {}));
    settle();
    EXPECT_FALSE(state().diff_area().read(t).has_unsaved_edits(t));
    EXPECT_EQ(repo.read("a.txt"), "mine changed\n");
}

TEST_F(GitPageTest, TerminalSidebarTogglesAt420PixelsAndGivesTheFocusBack)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    // The header offers the terminal to administrators.
    AuthStateStore::install(t);
    open_page();
    AuthStateStore::set(t, AuthAuthenticated { User { .id = "1", .name = "admin", .role = UserRole::Admin } });
    settle();
    EXPECT_FALSE(window->find("git-terminal-panel"));
    page->update(t, [&](GitPage& p, auto& cx) { p.focus_editor_or_page(window->window(), cx); });
    ASSERT_TRUE(window->dispatch_action(ToggleTerminalSidebar {}));
    settle();
    auto panel = window->find("git-terminal-panel");
    ASSERT_TRUE(panel);
    EXPECT_NEAR(panel->bounds.size.width, 420, 1);
    EXPECT_TRUE(state().terminal_view().read(t).focus_handle().is_focused(window->window()));

    window->simulate_click("git-toggle-terminal-sidebar");
    settle();
    EXPECT_FALSE(window->find("git-terminal-panel"));
    EXPECT_TRUE(state().focus_handle().is_focused(window->window()));
}

TEST_F(GitPageTest, FileSearchOffersTheChangedFilesOnlyWithARepository)
{
    open_page();
    auto offered = [&] {
        const auto* build = palette::PagePalettes::file_search(t, palette::CommandPalettePageKind::Git);
        return build ? (*build)(window->window(), t).entries.size() : std::size_t(99);
    };
    EXPECT_EQ(offered(), 0u);

    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    page->update(t, [&](GitPage& p, auto& cx) { p.set_selected_repo(repo.path(), cx); });
    settle();
    EXPECT_EQ(offered(), 2u);
}

TEST_F(GitPageTest, HistoryModeLoadsCommitsAndChangesModeComesBack)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("first commit");
    repo.write("a.txt", "b\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    window->simulate_click("sidebar-mode-toggle-button");
    settle();
    EXPECT_EQ(state().sidebar_mode(), GitSidebarMode::History);
    EXPECT_EQ(state().history().commits().size(), 1u);
    EXPECT_NE(text("git-history-scroll-container").find("first commit"), std::string::npos);
    EXPECT_FALSE(window->find("git-commit-composer"));
    EXPECT_TRUE(window->find("sidebar-mode-toggle-button")->selected);

    window->simulate_click("sidebar-mode-toggle-button");
    settle();
    EXPECT_EQ(state().sidebar_mode(), GitSidebarMode::Changes);
    EXPECT_TRUE(window->find("git-commit-composer"));
    // Back in Changes the first row is selected without opening it.
    EXPECT_TRUE(state().file_list().read(t).selected_index());
    EXPECT_FALSE(state().selected_file());
}

// A reload asked for while an operation runs waits behind it instead of cancelling it:
// the operation's apply step runs and the reload then shows what it did.
TEST_F(GitPageTest, AReloadWaitsBehindAQueuedOperationAndNeverCancelsIt)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    config::ConfigStore::persist_recent_repository(repo.path());
    open_page();
    ASSERT_EQ(state().status().entries.size(), 1u);

    std::vector<std::string> applied;
    page->update(t, [&](GitPage& p, auto& cx) {
        p.enqueue_operation(
            repo.path(),
            [](const std::string& path) {
                std::this_thread::sleep_for(50ms);
                std::ofstream(std::filesystem::path(path) / "b.txt") << "b\n";
                return Result<void> {};
            },
            [&](GitPage& p, Result<void> result, auto&) {
                applied.push_back(result ? "ok" : "failed");
                EXPECT_EQ(p.operations_in_flight(), 0u);
            },
            cx);
        EXPECT_EQ(p.operations_in_flight(), 1u);
    });
    GitPageHandle::refresh_page(t);
    settle();
    EXPECT_EQ(applied, (std::vector<std::string> { "ok" }));
    EXPECT_EQ(state().status().entries.size(), 2u);
    EXPECT_FALSE(state().status_refreshing());
}

} // namespace
} // namespace workspace::git_page
