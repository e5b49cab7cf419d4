/*
 * Keeps the Git page in step with one selected repository: status is read in the background,
 * applied to the page, and passed on to the file list, diff area, composer, history and telemetry.
 * Snapshots come from reloads, which queue behind the repository's git operations, and from a poll
 * that schedules its own next tick; both end in apply_status_snapshot. Each result is first
 * checked against the selected repository and the reload generation, so late ones are dropped.
 * Opening a file goes through the diff area, which reports the shown file back through
 * PageDiffHost. Background work holds the page weakly.
 */
#include "pages/git_page/git_page.h"

#include "pages/git_page/git_palette.h"

#include "git/repository.h"
#include "gui/folder_prompt.h"
#include "kit/theme.h"
#include "workspace/config/app_settings.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"
#include "workspace/telemetry/sanitize_repo_path.h"

#include <algorithm>
#include <chrono>

namespace workspace::git_page {
namespace {

using terminal::terminal_view::TerminalView;

// Returns a copy, with default settings when the global has not been set, so callers need no null
// check.
config::AppSettings app_settings(gui::App& app)
{
    if (auto* settings = app.try_global<config::AppSettings>())
        return *settings;
    return {};
}

// Reads the stored list on each call and keeps its order, which matters to create(): it selects
// the first entry.
std::vector<std::filesystem::path> recent_paths()
{
    std::vector<std::filesystem::path> paths;
    for (auto& recent : config::ConfigStore::load_recent_repositories())
        paths.emplace_back(recent.path);
    return paths;
}

} // namespace

// The diff area's way back to the page. Its calls arrive while the area is being updated,
// often from inside an update of the page itself, so each one runs after that update.
class PageDiffHost final : public DiffAreaHost {
public:
    // Empty until create() fills it in: the diff area needs its host before the page exists.
    gui::WeakEntity<GitPage> page;

    void add_git_breadcrumb(std::string_view message, sentry_context::Data data) override
    {
        // The message is copied into a string because the call runs later, when the text behind
        // the view may be gone.
        later([message = std::string(message), data = std::move(data)](GitPage& page, gui::Context<GitPage>&) {
            git_page::add_git_breadcrumb(page.telemetry_facts(), message, data);
        });
    }
    void diff_context_changed() override
    {
        later([](GitPage& page, gui::Context<GitPage>& cx) { page.diff_context_changed(cx); });
    }
    void selected_file_changed(const std::optional<std::string>& path) override
    {
        later([path](GitPage& page, gui::Context<GitPage>& cx) { page.diff_selected_file_changed(path, cx); });
    }
    void file_closed_by_status() override
    {
        later([](GitPage& page, gui::Context<GitPage>& cx) {
            if (gui::Window* window = page.window(cx))
                page.focus_handle().focus(*window);
        });
    }

private:
    // The queued call holds only a weak handle, so it does not keep the page alive. Anything f
    // captures must be owned by it, since the caller has returned by the time it runs.
    void later(std::function<void(GitPage&, gui::Context<GitPage>&)> f) const
    {
        gui::App::current().defer([page = page, f = std::move(f)](gui::App& app) { (void)page.update(app, f); });
    }
};

// Builds the child views first, then the page with its subscriptions, and starts reading only once
// the entity exists. The most recent repository becomes the selected one; with no recent
// repository the page starts empty.
gui::Entity<GitPage> GitPage::create(gui::Window& window, gui::App& app)
{
    const auto recent = recent_paths();
    const auto settings = app_settings(app);
    std::optional<std::filesystem::path> selected;
    if (!recent.empty())
        selected = recent.front();

    auto commit_input = kit::InputState::create(window, app);
    commit_input.update(app, [](kit::InputState& input, gui::Context<kit::InputState>& cx) {
        input.auto_grow(1, 5);
        input.set_placeholder("Commit message...", cx);
    });
    // Its shell starts below, once the first status read is under way: starting a process
    // takes a while in a large application, and the page waits for that read.
    auto terminal = TerminalView::create(app, std::nullopt);
    // The host and the page need each other: the diff area takes the host now, and the host learns
    // its page further down, inside new_entity.
    auto host = std::make_shared<PageDiffHost>();
    auto diff_area = DiffArea::create(window, app, host);

    auto entity = app.new_entity<GitPage>([&](gui::Context<GitPage>& cx) {
        // The row actions end up inside the file list, which the page holds. A strong handle here
        // would make the page and its list keep each other alive.
        auto weak = cx.weak_entity();
        GitFileRowActions actions;
        actions.stage_or_unstage
            = [weak](const std::string& path, StageDirection direction, ChangeKind kind, gui::App& app) {
                  (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                      page.toggle_stage_file_row(path, kind, direction, cx);
                  });
              };
        actions.restore = [weak](const std::string& path, ChangeKind kind, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                if (gui::Window* w = page.window(cx))
                    page.restore_file_click_action(*w, path, kind, cx);
            });
        };
        auto file_list = kit::ListState::create(window, app, GitFileListDelegate(std::move(actions)));
        file_list.update(app, [](kit::ListState& list, auto&) { list.set_searchable(false); });

        GitPage page(Parts { cx.focus_handle(), window.id(), file_list, terminal, commit_input, diff_area });
        page.self_ = weak;
        host->page = weak;
        // Set directly and not through set_selected_repo: there is no earlier repository to leave,
        // and the first reload follows once the entity exists.
        page.selected_repo_ = selected;
        page.poll_->set_repository(selected);
        for (const auto& path : recent)
            page.recent_repo_items_.emplace_back(path, selected);
        // The page keeps its own copies of the diff area's view options for telemetry and display;
        // diff_context_changed brings them up to date later.
        page.split_diff_view_ = diff_area.read(app).split_diff_view();
        page.ignore_whitespace_ = diff_area.read(app).ignore_whitespace();
        page.unified_file_view_ = settings.git_unified_file_view;
        if (auto* workspace_api = app.try_global<WorkspaceApi>())
            page.api_ = workspace_api->client;
        // Signing in or out changes which pull request the branch has, if any.
        page.subscriptions_.push_back(cx.observe_global<AuthStateStore>([](GitPage& page, gui::Context<GitPage>& cx) {
            page.follow_branch_pr_lookup(cx);
            cx.notify();
        }));
        // A poll that meets another list setting lays the list out again; a watched
        // repository that stays as it is polls nothing, so the setting asks for the poll.
        page.subscriptions_.push_back(
            cx.observe_global<config::AppSettings>([](GitPage& page, gui::Context<GitPage>& cx) {
                if (app_settings(cx).git_unified_file_view != page.unified_file_view_)
                    page.poll_->force();
            }));

        // Shared by selecting and confirming a row. An index without a file row gives null and
        // opens nothing; the path is copied because the row belongs to the list.
        auto open_row = [](GitPage& page, const gui::Entity<kit::ListState>& list, kit::IndexPath index,
                            gui::Context<GitPage>& cx) {
            const GitFileRow* row = list.read(cx).delegate<GitFileListDelegate>().row_at(index);
            if (row)
                page.open_file(std::string(row->path), RevealConflict::No, cx);
        };
        // The input's own secondary Enter commits whatever the shortcut is bound to.
        page.subscriptions_.push_back(cx.subscribe(commit_input,
            [](GitPage& page, const gui::Entity<kit::InputState>&, const kit::InputPressEnter& event,
                gui::Context<GitPage>& cx) {
                if (!event.secondary)
                    return;
                if (page.window(cx))
                    page.composer_.commit(page, cx);
            }));
        page.subscriptions_.push_back(cx.subscribe(file_list,
            [open_row](GitPage& page, const gui::Entity<kit::ListState>& list, const kit::ListSelect& event,
                gui::Context<GitPage>& cx) { open_row(page, list, event.index, cx); }));
        page.subscriptions_.push_back(cx.subscribe(file_list,
            [open_row](GitPage& page, const gui::Entity<kit::ListState>& list, const kit::ListConfirm& event,
                gui::Context<GitPage>& cx) { open_row(page, list, event.index, cx); }));
        return page;
    });
    // Runs after the entity exists, since each of these steps hands out weak handles to the page
    // or updates its children. The first poll tick comes a full interval later, so the reload is
    // the first read.
    entity.update(app, [](GitPage& page, gui::Context<GitPage>& cx) {
        page.reload_status(cx);
        page.terminal_view_.update(cx, [&](TerminalView& terminal, gui::Context<TerminalView>& tcx) {
            terminal.set_working_directory(page.selected_repo_, tcx);
        });
        page.refresh_branches(cx);
        page.start_polling(cx);
        page.install_handles(cx);
    });
    return entity;
}

// Publishes the page to the rest of the application: palette entries, file search and the global
// page handle. The callbacks hold the page weakly, so being registered does not keep it alive.
void GitPage::install_handles(gui::Context<GitPage>& cx)
{
    auto weak = cx.weak_entity();
    gui::App& app = cx;
    GitPalette::install(cx);
    // The file search offers the changed files of the selected repository; without one it
    // offers nothing and opens nothing.
    palette::PagePalettes::register_file_search(
        app, palette::CommandPalettePageKind::Git, [weak](gui::Window&, gui::App& app) {
            palette::PageFileSearch files;
            auto page = weak.upgrade();
            if (!page || !page->read(app).selected_repo_)
                return files;
            const GitPage& p = page->read(app);
            files.entries = p.diff_area_.read(app).file_search_entries();
            // The handler gets the repository as text at the moment the search is built. A search
            // opened for one repository therefore keeps that repository even if the page switches
            // before a file is chosen.
            files.on_open = DiffArea::file_search_open_handler(
                p.diff_area_.downgrade(), p.selected_repo_->string(), p.focus_handle_);
            return files;
        });
    app.set_global(GitPageHandle {
        .refresh_page_fn =
            [weak](gui::App& app) {
                (void)weak.update(app, [](GitPage& page, gui::Context<GitPage>& cx) {
                    page.reload_status(cx);
                    page.refresh_branches(cx);
                });
            },
        .is_refreshing_fn =
            [weak](gui::App& app) {
                auto page = weak.upgrade();
                // Status and branches load separately, so the page counts as refreshing until both
                // have finished: with the status done and branches still loading this is true.
                return page && (page->read(app).status_refreshing_ || page->read(app).branches_loading_);
            },
        .show_repository_and_merge_base_fn =
            [weak](const std::filesystem::path& repo, const std::string& base_branch, gui::App& app) {
                (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                    page.open_repository_with_action(repo, base_branch, cx);
                });
            },
    });
}

// A copy of the page's state at this moment, which a caller may adjust before sending, as
// open_history_file does. The branch stays unset until a status with a branch has been applied.
GitTelemetryFacts GitPage::telemetry_facts() const
{
    GitTelemetryFacts facts;
    facts.repo = selected_repo_;
    if (status_.branch)
        facts.branch = status_.branch->branch;
    facts.selected_file = selected_file_;
    facts.sidebar_mode = sidebar_mode_;
    facts.split_diff_view = split_diff_view_;
    facts.markdown_preview = markdown_preview_;
    return facts;
}

// ---- repository selection ----

void GitPage::rebuild_recent_repo_items(const std::filesystem::path& selected, ListSelected list_selected)
{
    // With stored paths /a, /b, /c and /c selected, Yes gives /c, /a, /b, and No keeps the stored
    // order. Erasing before inserting avoids a duplicate, and inserting also shows a repository
    // that has not been stored yet.
    auto paths = recent_paths();
    if (list_selected == ListSelected::Yes) {
        std::erase_if(paths, [&](const auto& p) { return same_path(p, selected); });
        paths.insert(paths.begin(), selected);
    }
    recent_repo_items_.clear();
    for (auto& path : paths)
        recent_repo_items_.emplace_back(std::move(path), selected);
}

void GitPage::set_selected_repo(std::filesystem::path path, gui::Context<GitPage>& cx)
{
    // One repository, one identity: "/r/" chosen while "/r" is open is the same one.
    path = repository_identity(path);
    // Choosing the repository already open does nothing, so its open file and unsaved edits are
    // not disturbed.
    if (selected_repo_ && same_path(*selected_repo_, path))
        return;
    gui::Window* w = window(cx);
    if (!w || !diff_area_.read(cx).has_unsaved_edits(cx)) {
        switch_repository(std::move(path), cx);
        return;
    }
    // The open file has unsaved edits: the switch waits for the user's answer, and a
    // cancel keeps the repository and the edits.
    diff_area_.update(cx, [&](DiffArea& area, gui::Context<DiffArea>& acx) {
        area.close_file(*w, acx, [weak = cx.weak_entity(), path](gui::App& app) {
            // Deferred because switch_repository updates the diff area itself, and this callback
            // may run while the area is still being updated. The path is captured by value since
            // the answer can come long after this method returns.
            app.defer([weak, path](gui::App& app) {
                (void)weak.update(
                    app, [&](GitPage& page, gui::Context<GitPage>& cx) { page.switch_repository(path, cx); });
            });
        });
    });
}

// Moves the page to another repository: drop what belongs to the old one, start the reads for the
// new one, then report the change. Everything below that reads selected_repo_ depends on its being
// set before those steps.
void GitPage::switch_repository(std::filesystem::path path, gui::Context<GitPage>& cx)
{
    // Checked again because a switch can arrive deferred, after another one has already selected
    // the same repository.
    if (selected_repo_ && same_path(*selected_repo_, path))
        return;
    std::optional<std::filesystem::path> previous = selected_repo_;
    selected_repo_ = path;
    poll_->set_repository(selected_repo_);
    // Does nothing while a poll is pending. It matters when the poll had stopped because no
    // repository was selected.
    start_polling(cx);

    diff_area_.update(cx, [](DiffArea& area, gui::Context<DiffArea>& acx) { area.close_file_now(acx); });
    // Cleared here and not left to the diff area's report, which arrives deferred: the telemetry
    // facts gathered below would still name the old repository's file.
    selected_file_.reset();
    open_first_file_on_next_status_ = false;
    composer_.forget_error();
    todo_view_.reset();
    branch_listing_.reset();

    // The entries and branch stay on screen until the new repository's first snapshot.
    status_.merge_in_progress = status_.rebase_in_progress = false;
    remote_.forget_repository();

    history_.clear(cx);
    // Loading shows only when the history is on screen, which is also when the reload below asks
    // for it.
    history_.set_loading(sidebar_mode_ == GitSidebarMode::History);

    ActiveLocalRepoStore::set(cx, std::nullopt);
    clear_branch_pr_lookup();

    repository_error_.reset();
    remember_once_opened(path, cx);
    reload_status(cx);
    refresh_branches(cx);
    // Puts the new repository on top at once, before the check started by remember_once_opened has
    // finished. If that check finds no repository, the list is rebuilt from the stored paths
    // alone.
    rebuild_recent_repo_items(path, ListSelected::Yes);

    auto facts = telemetry_facts();
    sync_sentry_git_context(facts);
    sentry_context::Data data;
    // The first selection has nothing to come from, so only the "to" fields are sent. Names and
    // hashes come from sanitize_repo_path, and the raw paths are not put in the data.
    if (previous) {
        auto from = sentry_context::sanitize_repo_path(*previous);
        data["from_repo_name"] = from.name;
        data["from_repo_hash"] = from.hash;
    }
    auto to = sentry_context::sanitize_repo_path(path);
    data["to_repo_name"] = to.name;
    data["to_repo_hash"] = to.hash;
    add_git_breadcrumb(facts, "Selected repository changed", std::move(data));
    cx.notify();
}

// Opening the repository touches the disk, so it is tried off the UI thread and the list is
// corrected when the answer arrives. By then the user may have moved on, so the result is compared
// with the current selection.
void GitPage::remember_once_opened(std::filesystem::path path, gui::Context<GitPage>& cx)
{
    // A plain folder, or one that stopped being a repository, never joins the list or
    // moves up in it.
    gui::spawn_blocking([path] { return git::open_worktree_repository(path.string()).has_value(); })
        .then(cx.weak_entity(),
            [path](GitPage& page, bool opened, gui::Context<GitPage>& cx) {
                // Stored even when another repository has been selected meanwhile: it was chosen
                // and did open.
                if (opened)
                    config::ConfigStore::persist_recent_repository(path);
                if (!page.selected_repo_)
                    return;
                const auto& selected = *page.selected_repo_;
                if (same_path(selected, path)) {
                    page.rebuild_recent_repo_items(path, opened ? ListSelected::Yes : ListSelected::No);
                } else if (opened) {
                    // A repository chosen before the one shown finished its check later: the
                    // list gains it, and the one shown keeps its place on top if listed.
                    const auto listed = recent_paths();
                    // Say /a and then /b are chosen and the check of /a ends last. If /b is
                    // stored, it goes on top of the rebuilt list; if /b is a plain folder, it
                    // stays out and the stored order is shown.
                    const bool shown_listed
                        = std::ranges::any_of(listed, [&](const auto& p) { return same_path(p, selected); });
                    page.rebuild_recent_repo_items(selected, shown_listed ? ListSelected::Yes : ListSelected::No);
                } else {
                    // Neither the stored list nor the shown repository is affected, so there is
                    // nothing to redraw.
                    return;
                }
                cx.notify();
            })
        .detach();
}

void GitPage::start_open_repository(gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    app.folder_prompt()
        .prompt_for_folder("Select a repository")
        .then([weak = cx.weak_entity()](std::optional<std::string> folder) {
            // A cancelled prompt or an empty answer keeps the current repository.
            if (!folder || folder->empty())
                return;
            const std::filesystem::path chosen = repository_identity(*folder);
            (void)weak.update(gui::App::current(),
                [&](GitPage& page, gui::Context<GitPage>& cx) { page.set_selected_repo(chosen, cx); });
        })
        .detach();
}

void GitPage::handle_repo_select_confirm(std::filesystem::path path, gui::Window& window, gui::Context<GitPage>& cx)
{
    // This may return with the switch still waiting for an answer about unsaved edits; the focus
    // moves to the page either way.
    set_selected_repo(std::move(path), cx);
    focus_handle_.focus(window);
    // The dropdown switches the page's shortcuts off while it has the focus; take it back
    // once more after the dropdown has closed.
    window.on_next_frame([focus = focus_handle_](gui::Window& window, gui::App&) { focus.focus(window); });
}

// ---- status ----

void GitPage::reload_status(gui::Context<GitPage>& cx)
{
    if (!selected_repo_) {
        clear_repository_state(cx);
        return;
    }
    std::filesystem::path repo = *selected_repo_;
    // Stays set until the newest reload is applied or the page loses its repository; the page
    // handle reports it as refreshing.
    status_refreshing_ = true;
    const bool history_requested = sidebar_mode_ == GitSidebarMode::History;
    // Only an empty history shows as loading. Commits already on screen stay there while they are
    // read again.
    if (history_requested && history_.commits().empty()) {
        history_.set_loading(true);
        cx.notify();
    }
    // The page compares results with its own counter, and the worker reads the shared copy. If
    // reload 4 is still queued when reload 5 starts, its worker loads 5, sees that it is not 4 and
    // skips the read. Raising the counter also makes a poll already under way stale.
    const std::uint64_t generation = ++reload_generation_;
    latest_reload_->store(generation);
    // Queued behind the repository's git operations: the reload shows what they did and
    // never cancels them. A read superseded before its turn is skipped.
    reload_task_ = RepoOperationQueue::enqueue(cx, repo,
        [repo, history_requested, generation, latest = latest_reload_,
            last_remote = last_github_remote()]() -> Result<StatusSnapshot> {
            // A superseded read is dropped on arrival, whatever it holds.
            if (latest->load() != generation)
                return platform::fail("superseded");
            return take_reload_snapshot(repo, history_requested, last_remote);
        })
                       .then(cx.weak_entity(),
                           [repo, generation, history_requested](
                               GitPage& page, Result<StatusSnapshot> snapshot, gui::Context<GitPage>& cx) {
                               page.apply_reload_result(repo, generation, history_requested, std::move(snapshot), cx);
                           });
}

void GitPage::forget_repository_status(gui::Context<GitPage>& cx)
{
    // An empty status also empties the file list, which is refreshed only while it is on screen;
    // set_sidebar_mode refreshes it when the user comes back to the changes.
    status_ = {};
    open_first_file_on_next_status_ = false;
    remote_.forget_repository();
    composer_.clear_error();
    if (sidebar_mode_ == GitSidebarMode::Changes)
        refresh_file_list(cx);
}

void GitPage::clear_repository_state(gui::Context<GitPage>& cx)
{
    forget_repository_status(cx);
    repository_error_.reset();
    history_.clear(cx);
    sync_sentry_git_context(telemetry_facts());
    ActiveLocalRepoStore::set(cx, std::nullopt);
    clear_branch_pr_lookup();
    // No reload is queued on this path, so nothing else would clear the flag and the page would go
    // on reporting that it refreshes.
    status_refreshing_ = false;
    cx.notify();
}

void GitPage::apply_reload_result(std::filesystem::path repo, std::uint64_t generation, bool history_requested,
    Result<StatusSnapshot> snapshot, gui::Context<GitPage>& cx)
{
    // A stale result is dropped; `status_refreshing` belongs to the reload that made it stale.
    if (!should_apply_status_refresh(selected_repo_, repo, reload_generation_, generation))
        return;
    status_refreshing_ = false;
    reload_task_ = {};
    if (!snapshot) {
        // The order matters: the view is emptied, then the error is stored, then the poll learns
        // of it. With an error held the poll is eager, so a later good read clears the error
        // without the user asking.
        empty_repository_view(history_requested, cx);
        repository_error_ = std::move(snapshot).error();
        follow_poll_needs(cx);
        return;
    }
    // The history parts are taken out before the snapshot is moved into apply_status_snapshot,
    // after which it must not be read.
    bool history_loaded = snapshot->history.has_value();
    auto history = std::move(snapshot->history);
    auto revision = snapshot->history_revision;
    const bool branch_changed = apply_status_snapshot(std::move(*snapshot), SnapshotSource::Reload, cx);
    // Goes by what the reload was asked for, not by the sidebar's present mode. Loading ends even
    // when the snapshot brought no history, or the indicator would stay on.
    if (history_requested) {
        if (history_loaded)
            history_.replace(std::move(*history), std::move(revision), cx);
        history_.set_loading(false);
    }
    if (branch_changed)
        refresh_branches(cx);
    if (sidebar_mode_ == GitSidebarMode::Changes)
        refresh_file_list(cx);
    // Comes after refresh_file_list, which adopts the current list setting; called earlier, the
    // poll could see the old setting and stay eager for no reason.
    follow_poll_needs(cx);
    cx.notify();
}

// What the page shows when a read fails. The repository stays selected, unlike in
// clear_repository_state, so polling and a manual refresh can still recover it.
void GitPage::empty_repository_view(bool history_requested, gui::Context<GitPage>& cx)
{
    forget_repository_status(cx);
    close_open_file(cx);
    if (history_requested)
        history_.clear(cx);
    history_.set_loading(false);
    ActiveLocalRepoStore::set(cx, std::nullopt);
    clear_branch_select(cx);
    clear_branch_pr_lookup();
    cx.notify();
}

// Without a window f is not called at all, so opening or closing a file then has no effect.
// Callers capture locals by reference, which relies on f running before this method returns.
void GitPage::with_diff_area(std::function<void(DiffArea&, gui::Window&, gui::Context<DiffArea>&)> f, gui::App& app)
{
    gui::Window* w = window(app);
    if (!w)
        return;
    diff_area_.update(app, [&](DiffArea& area, gui::Context<DiffArea>& acx) { f(area, *w, acx); });
}

void GitPage::close_open_file(gui::Context<GitPage>& cx)
{
    // A file with unsaved edits is not dropped: the diff area asks first.
    with_diff_area(
        [](DiffArea& area, gui::Window& window, gui::Context<DiffArea>& acx) { area.close_file(window, acx); }, cx);
}

// Publishes the repository for other parts of the application. Without a GitHub remote the owner
// and name stay at their defaults, and the branch likewise when the status has none; it must run
// after status_ has been replaced.
void GitPage::update_active_local_repo(gui::App& app) const
{
    if (!selected_repo_) {
        ActiveLocalRepoStore::set(app, std::nullopt);
        return;
    }
    ActiveLocalRepo repo;
    repo.path = *selected_repo_;
    if (const auto& remote = status_.github_remote.remote) {
        repo.github_owner = remote->owner;
        repo.github_repo = remote->repo;
    }
    if (status_.branch)
        repo.branch = status_.branch->branch;
    repo.head_sha = status_.head_sha;
    repo.has_changes = !status_.entries.empty();
    ActiveLocalRepoStore::set(app, std::move(repo));
}

bool GitPage::apply_status_snapshot(StatusSnapshot snapshot, SnapshotSource source, gui::Context<GitPage>& cx)
{
    // Both comparisons need the old status, so they are made before status_ is overwritten below.
    const bool rebase_was_in_progress = status_.rebase_in_progress;
    const bool branch_changed = branch_name_changed(status_.branch, snapshot.branch_status);
    repository_error_.reset();
    // Before from_snapshot, which takes rebased_since_push: the remote state has to know of a
    // branch change before it answers for the new status.
    remote_.follow_branch(branch_changed, snapshot.branch_status);
    status_ = RepoStatus::from_snapshot(snapshot, remote_.rebased_since_push());

    gui::App& app = cx;
    composer_.follow_status(rebase_was_in_progress, status_, snapshot.rebase_commit_message, app);
    update_active_local_repo(app);
    follow_branch_pr_lookup(cx);

    // The diff area keeps the open file while it is listed and closes it when it is not,
    // unless it has unsaved edits.
    with_diff_area([&](DiffArea& area, gui::Window& window,
                       gui::Context<DiffArea>& acx) { area.status_changed(status_.entries, source, window, acx); },
        cx);

    if (open_first_file_on_next_status_) {
        // Cleared before the list is looked at, so the request is used up even when there are no
        // changes; otherwise a file changed much later would open by itself.
        open_first_file_on_next_status_ = false;
        if (!status_.entries.empty())
            open_file(status_.entries.front().path, RevealConflict::No, cx);
    }
    sync_sentry_git_context(telemetry_facts());
    return branch_changed;
}

// True for a local branch with at least one commit and no upstream. It is false for a branch
// without a commit, which has nothing to push, and for a detached HEAD, which has no branch to
// publish.
bool GitPage::branch_awaits_publishing() const
{
    return selected_repo_ && status_.head_has_commit && status_.branch && !status_.branch->has_upstream
        && !status_.detached();
}

std::optional<GithubRemoteReading> GitPage::last_github_remote() const
{
    // An empty repository path in the reading means none has been taken yet, so the next read
    // starts without an earlier one.
    if (status_.github_remote.repo.empty())
        return std::nullopt;
    return status_.github_remote;
}

void GitPage::mark_merge_conflicted()
{
    // Shows the conflict at once, ahead of the reload. The next applied snapshot replaces both
    // flags with what the repository says.
    status_.merge_in_progress = true;
    status_.rebase_in_progress = false;
}

void GitPage::mark_rebase_finished()
{
    status_.rebase_in_progress = false;
}

void GitPage::adopt_conflict_state(const ConflictSnapshot& snapshot)
{
    // Takes both flags from one reading, so they describe the same moment; as with the marks
    // above, the next applied snapshot replaces them.
    status_.merge_in_progress = snapshot.merge_in_progress;
    status_.rebase_in_progress = snapshot.rebase_in_progress;
}

void GitPage::refresh_file_list(gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    unified_file_view_ = app_settings(app).git_unified_file_view;
    // The rows are copied because the delegate takes ownership of them, while status_ keeps its
    // own for comparison with the next poll.
    auto entries = status_.entries;
    auto selected = selected_file_;
    std::optional<kit::IndexPath> position;
    file_list_.update(app, [&](kit::ListState& list, kit::ListContext& lcx) {
        auto& delegate = list.delegate<GitFileListDelegate>();
        // A status change that only moves the selected file's row (a file added above it)
        // leaves the list where the user scrolled it; a newly selected file is brought into view.
        const bool same_file = delegate.selected_path() == selected;
        // Rows go in before position_of, which looks the file up in the new ones. If the selected
        // file is no longer listed, the position stays empty and the list's selection is cleared.
        delegate.set_rows(std::move(entries), !unified_file_view_);
        delegate.set_selected_path(selected);
        if (selected)
            position = delegate.position_of(*selected);
        if (gui::Window* w = window(app))
            list.set_selected_index(
                position, *w, lcx, same_file ? kit::ListState::Reveal::No : kit::ListState::Reveal::Yes);
        lcx.notify();
    });
}

// ---- the poll ----

void GitPage::start_polling(gui::Context<GitPage>& cx)
{
    // One chain of polls at a time: each tick schedules the next, so a second start would only
    // replace the pending one.
    if (poll_task_.is_active())
        return;
    schedule_poll(kPollInterval, cx);
}

void GitPage::schedule_poll(std::chrono::milliseconds delay, gui::Context<GitPage>& cx)
{
    // The ticks ask the poll off the UI thread; only one with something to read comes here.
    poll_task_ = next_due_poll(poll_, delay).then(cx.weak_entity(), [](GitPage& page, gui::Context<GitPage>& cx) {
        page.run_poll_tick(cx);
    });
}

void GitPage::run_poll_tick(gui::Context<GitPage>& cx)
{
    // Without a repository there is nothing to poll: choosing one starts the polls again.
    if (!selected_repo_) {
        // An emptied task is no longer active, and that is what lets start_polling begin again
        // once a repository is chosen.
        poll_task_ = {};
        return;
    }
    // Everything the read needs is copied here, so the worker does not touch the page. The
    // repository and generation also travel back with the result, to tell whether it is still
    // current.
    StatusPollRequest request { *selected_repo_, sidebar_mode_ == GitSidebarMode::History, history_.revision(),
        history_.commits().empty(), reload_generation_, last_github_remote() };
    // The next tick is scheduled only when this one is done, so polls never overlap.
    poll_task_ = gui::spawn_blocking([request, poll = poll_] {
        // The time the read took is returned with the snapshot and decides how long to wait before
        // the next one.
        auto start = std::chrono::steady_clock::now();
        auto snapshot = take_poll_snapshot(request, poll.get());
        return std::pair(std::move(snapshot), std::chrono::steady_clock::now() - start);
    }).then(cx.weak_entity(), [request](GitPage& page, auto result, gui::Context<GitPage>& cx) {
        page.apply_poll_result(request, std::move(result.first), result.second, cx);
    });
}

void GitPage::apply_poll_result(const StatusPollRequest& request, std::optional<StatusSnapshot> snapshot,
    std::chrono::nanoseconds cost, gui::Context<GitPage>& cx)
{
    // The next tick is scheduled before any early return, so a failed, stale or unchanged read
    // does not end the polling.
    poll_delay_ = next_poll_delay(cost);
    schedule_poll(poll_delay_, cx);
    if (!snapshot
        || !should_apply_status_refresh(
            selected_repo_, request.repo_path, reload_generation_, request.reload_generation)) {
        // The read took what the watch saw: the next poll reads again.
        poll_->force();
        return;
    }
    auto history = std::move(snapshot->history);
    auto revision = snapshot->history_revision;
    const bool history_due = snapshot->history_due;
    // Compared before the snapshot is moved. When nothing changed, the short circuit on the next
    // line skips the apply, and with it the updates of the composer, diff area and telemetry.
    const bool unchanged = poll_changes_nothing(*snapshot, cx);
    const bool branch_changed = !unchanged && apply_status_snapshot(std::move(*snapshot), SnapshotSource::Poll, cx);
    bool history_shown = false;
    if (request.history_wanted) {
        // A new history replaces the shown one. If one was due but did not come, loading just
        // ends; if only a revision came, it is recorded and the commits on screen stay.
        if (history) {
            history_.set_loading(false);
            history_.replace(std::move(*history), std::move(revision), cx);
            history_shown = true;
        } else if (history_due) {
            history_.set_loading(false);
            history_shown = true;
        } else if (revision) {
            history_.set_revision(std::move(*revision));
        }
    }
    // History can change while the status does not, for example when the first commits arrive for
    // a sidebar just opened; then a redraw is enough.
    if (unchanged) {
        if (history_shown)
            cx.notify();
        return;
    }
    if (branch_changed)
        refresh_branches(cx);
    if (sidebar_mode_ == GitSidebarMode::Changes)
        refresh_file_list(cx);
    follow_poll_needs(cx);
    cx.notify();
}

// The poll holds its own copy of this answer, so it has to be called again after any of these
// values changes. A merge in progress only makes the polls read: such a read can still be found
// unchanged.
void GitPage::follow_poll_needs(gui::Context<GitPage>& cx) const
{
    // As `poll_changes_nothing` says: with any of these a poll applies its read whole, so
    // every poll reads while one holds.
    poll_->set_eager(repository_error_ || status_.rebase_in_progress || status_.merge_in_progress
        || open_first_file_on_next_status_ || composer_.error()
        || app_settings(cx).git_unified_file_view != unified_file_view_);
}

// The rebase flag is checked on both sides, to catch its start and its end. When a rebase has just
// finished, the snapshot says false and status_ still says true, so the whole apply runs and the
// composer sees the change.
bool GitPage::poll_changes_nothing(const StatusSnapshot& snapshot, gui::Context<GitPage>& cx) const
{
    // Only the plain idle case: an error shown, a rebase (its message follows the
    // stopped commit), a file to open, a composer error that a status clears or a changed
    // list setting all go through the whole apply.
    return !repository_error_ && !snapshot.rebase_in_progress && !status_.rebase_in_progress
        && !open_first_file_on_next_status_ && !composer_.error()
        && app_settings(cx).git_unified_file_view == unified_file_view_
        && status_.same_as(snapshot, remote_.rebased_since_push());
}

// ---- layout and sidebar ----

void GitPage::focus_editor_or_page(gui::Window& window, gui::Context<GitPage>& cx)
{
    diff_area_.read(cx).focus_editor_or(focus_handle_, window, cx);
}

void GitPage::toggle_terminal_sidebar_visibility(gui::Window& window, gui::Context<GitPage>& cx)
{
    terminal_sidebar_visible_ = !terminal_sidebar_visible_;
    // Hiding the terminal would leave the focus in a view no longer shown, so it goes back to the
    // editor or the page. Showing it waits a frame, until the terminal has been laid out.
    if (!terminal_sidebar_visible_) {
        focus_editor_or_page(window, cx);
    } else {
        window.on_next_frame([terminal = terminal_view_](gui::Window& window, gui::App& app) {
            terminal.read(app).focus_handle().focus(window);
        });
    }
    cx.notify();
}

void GitPage::set_sidebar_mode(GitSidebarMode mode, gui::Window& window, gui::Context<GitPage>& cx)
{
    // Set first, because the telemetry facts and the refreshes below read the mode from the page.
    sidebar_mode_ = mode;
    auto facts = telemetry_facts();
    sync_sentry_git_context(facts);
    add_git_breadcrumb(facts, "Changed git sidebar mode", { { "sidebar_mode", std::string(sidebar_mode_text(mode)) } });
    if (mode == GitSidebarMode::History) {
        // With no repository there is no history to read and no tree to focus.
        if (!selected_repo_) {
            history_.clear(cx);
            cx.notify();
            return;
        }
        history_.refresh(*this, cx);
        history_.focus_tree(window, cx);
        // The focus is set again on the next frame, when the tree has been drawn. The mode is
        // checked again because the user may have switched back in between.
        window.on_next_frame([weak = cx.weak_entity()](gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                if (page.sidebar_mode_ == GitSidebarMode::History)
                    page.history_.focus_tree(window, cx);
            });
        });
        return;
    }
    refresh_file_list(cx);
    cx.notify();
    window.on_next_frame([weak = cx.weak_entity()](gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
            if (page.sidebar_mode_ != GitSidebarMode::Changes)
                return;
            page.file_list_.update(cx, [&](kit::ListState& list, kit::ListContext& lcx) {
                // The first row is selected only when the list has no selection, so keyboard use
                // has a place to start and the open file's row keeps its selection.
                if (!list.selected_index() && !page.status_.entries.empty())
                    list.set_selected_index(list.delegate().first_index(lcx), window, lcx);
                list.focus(window, lcx);
            });
        });
    });
}

// Only asks the diff area to open the file. selected_file_ changes when the area reports back
// through diff_selected_file_changed, so it is not yet updated when this returns.
void GitPage::open_file(const std::string& path, RevealConflict reveal, gui::Context<GitPage>& cx)
{
    if (!selected_repo_)
        return;
    OpenFileRequest request { selected_repo_->string(), path, reveal == RevealConflict::First };
    with_diff_area(
        [&](DiffArea& area, gui::Window& window, gui::Context<DiffArea>& acx) { area.open_file(request, window, acx); },
        cx);
}

void GitPage::diff_selected_file_changed(std::optional<std::string> path, gui::Context<GitPage>& cx)
{
    // Before the equality check, because the same path can be shown from another commit: the
    // history must follow that although selected_file_ stays equal.
    history_.follow_shown_file(diff_area_.read(cx).history_commit(), path, cx);
    if (selected_file_ == path)
        return;
    // Stored before the telemetry sync and the list refresh, which both read it.
    selected_file_ = std::move(path);
    diff_context_changed(cx);
    if (sidebar_mode_ == GitSidebarMode::Changes)
        refresh_file_list(cx);
    cx.notify();
}

// Copies the diff area's view options to the page and sends them on. The copies are taken before
// telemetry_facts, which reads the split view and preview options from the page and not from the
// area.
void GitPage::diff_context_changed(gui::Context<GitPage>& cx)
{
    const DiffArea& area = diff_area_.read(cx);
    split_diff_view_ = area.split_diff_view();
    ignore_whitespace_ = area.ignore_whitespace();
    markdown_preview_ = area.markdown_preview();
    sync_sentry_git_context(telemetry_facts());
}

void GitPage::open_history_file(const std::string& commit_id, const std::string& path, gui::Context<GitPage>& cx)
{
    if (!selected_repo_)
        return;
    history_.mark_opened(commit_id, path, cx);
    auto facts = telemetry_facts();
    // selected_file_ still names the earlier file here, since the diff area is asked only below
    // and reports back later. The facts are corrected by hand so that the breadcrumb names the
    // file being opened.
    facts.selected_file = path;
    sync_sentry_git_context(facts);
    add_git_breadcrumb(
        facts, "Opened history file in git page", { { "file", display_path(path) }, { "history_commit", commit_id } });
    HistoryFileRequest request { selected_repo_->string(), commit_id, path };
    with_diff_area([&](DiffArea& area, gui::Window& window,
                       gui::Context<DiffArea>& acx) { area.open_history_file(request, window, acx); },
        cx);
}

} // namespace workspace::git_page
