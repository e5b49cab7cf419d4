#pragma once

// The Git page: the local repository page of the main window. One entity, created when
// the window is built and kept for its life. It holds the selected repository, what the
// last status snapshot said of it (one `RepoStatus` value), the changes list, the sidebar
// mode and the terminal sidebar, and it owns its parts: the diff area, the commit
// composer, the remote operations, the history sidebar and the palette's actions. The
// parts keep their own state and use the page only through its public interface: the
// selected repository and its status, queueing a git operation, reporting an outcome,
// opening a file, reloading.
//
// The working tree is followed by a poll: every 800 ms (longer on trees that take longer
// to read; never two at once) it asks whether the kernel's watch of the repository's
// folders saw a change (status_poll.h) and, if so or where no watch can be had, takes a
// status snapshot; every explicit reload takes one too. Each result carries the repository and the reload
// generation it was taken for and is applied only while both are still current.
// Git operations queue per repository (git_operations.h) and a reload waits behind them,
// so a reload never cancels an operation or drops its outcome. UI thread only.

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/list.h"
#include "kit/text_input.h"
#include "pages/git_page/branch_pr_lookup.h"
#include "pages/git_page/branch_select_item.h"
#include "pages/git_page/commit_composer.h"
#include "pages/git_page/diff_area.h"
#include "pages/git_page/file_list.h"
#include "pages/git_page/git_operations.h"
#include "pages/git_page/git_page_header.h"
#include "pages/git_page/git_telemetry.h"
#include "pages/git_page/history_sidebar.h"
#include "pages/git_page/recent_repo_item.h"
#include "pages/git_page/remote_operations.h"
#include "pages/git_page/status_poll.h"
#include "pages/git_page/status_snapshot.h"
#include "pages/interactive_rebase_todo_view/interactive_rebase_todo_view.h"
#include "terminal/terminal_view.h"
#include "workspace/api/api_client.h"
#include "workspace/stores/repo_operation_queue.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace workspace::git_page {

// The least widths of the page's columns: the window's minimum width fits all three.
inline constexpr float kMinSidebarWidth = 250;
inline constexpr float kMinTerminalWidth = 280;
inline constexpr float kMinDiffAreaWidth = 270;

// Whether opening a file scrolls to its first conflict.
enum class RevealConflict : std::uint8_t { No, First };

class GitPage {
public:
    // Reads the recent repositories and settings, selects the most recent repository,
    // starts the first reload and the poll, and installs the page's handle.
    static gui::Entity<GitPage> create(gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<GitPage>& cx);
    const gui::FocusHandle& focus_handle() const { return focus_handle_; }
    gui::Window* window(gui::App& app) const { return app.window(window_id_); }

    // ---- repository selection ----
    // Switches to `path` (nothing when it is already selected): resets the file, diff,
    // history and branch state and reloads; the folder joins the recent repositories once
    // it opened as a repository with a working tree.
    void set_selected_repo(std::filesystem::path path, gui::Context<GitPage>& cx);
    // The folder prompt; a chosen folder is selected.
    void start_open_repository(gui::Context<GitPage>& cx);
    // The repository dropdown's confirmation: switch, then give the keys back to the page.
    void handle_repo_select_confirm(std::filesystem::path path, gui::Window& window, gui::Context<GitPage>& cx);
    const std::optional<std::filesystem::path>& selected_repo() const { return selected_repo_; }
    bool is_selected_repo(const std::filesystem::path& repo) const;
    const std::vector<RecentRepoItem>& recent_repo_items() const { return recent_repo_items_; }

    // ---- status ----
    // What the last status snapshot said of the selected repository.
    const RepoStatus& status() const { return status_; }
    // Takes a snapshot of the selected repository, or clears the page without one.
    void reload_status(gui::Context<GitPage>& cx);
    // Why the last reload could not read the selected repository ("not a git repository",
    // a bare repository); none once a snapshot was read.
    const std::optional<Error>& repository_error() const { return repository_error_; }
    // Rebuilds the changes list from the status entries and selects the open file's row.
    void refresh_file_list(gui::Context<GitPage>& cx);
    // Applies a current snapshot; returns whether the branch changed.
    bool apply_status_snapshot(StatusSnapshot snapshot, SnapshotSource source, gui::Context<GitPage>& cx);
    // What an operation learnt before the next snapshot tells it.
    void mark_merge_conflicted();
    void mark_rebase_finished();
    void adopt_conflict_state(const ConflictSnapshot& snapshot);
    bool status_refreshing() const { return status_refreshing_; }
    std::uint64_t reload_generation() const { return reload_generation_; }
    // How long the poll waits after the last one, grown on slow trees.
    std::chrono::milliseconds poll_delay() const { return poll_delay_; }
    // Whether a status poll is due or running: only while a repository is chosen.
    bool polling() const { return poll_task_.is_active(); }
    // Whether the kernel watches the repository's folders for the poll; for tests.
    bool watching_status() const { return poll_->watching(); }

    // ---- the parts ----
    CommitComposer& composer() { return composer_; }
    const CommitComposer& composer() const { return composer_; }
    RemoteOperations& remote() { return remote_; }
    const RemoteOperations& remote() const { return remote_; }
    HistorySidebar& history() { return history_; }
    const HistorySidebar& history() const { return history_; }
    const gui::Entity<DiffArea>& diff_area() const { return diff_area_; }
    const gui::Entity<kit::ListState>& file_list() const { return file_list_; }
    const gui::Entity<terminal::terminal_view::TerminalView>& terminal_view() const { return terminal_view_; }

    // ---- git operations (git_operations.cpp) ----
    // Queues `work(repo_path_text)` on the blocking pool behind every git operation on
    // `repo` (whichever page queued it); `apply(page, result, cx)` runs on the UI thread
    // with its result while the page exists. Nothing cancels it once queued.
    template<typename Work, typename Apply>
    void enqueue_operation(const std::filesystem::path& repo, Work work, Apply apply, gui::Context<GitPage>& cx);
    // Operations this page queued whose apply step has not run yet.
    std::size_t operations_in_flight() const { return operations_in_flight_; }
    // The page's error notification ("<title>" with the message), replacing an earlier one
    // still on screen; nothing without a window.
    void push_git_error_notification_with_id(std::string title, std::string message, gui::App& app) const;
    void add_operation_breadcrumb(std::string_view message, sentry_context::Data data = {}) const;
    // "<Op> started" (nothing for operations without a key).
    void report_operation_started(const OperationTexts& texts, sentry_context::Data data = {}) const;
    // "<Op> failed" with `data` plus "error", the telemetry report and the notification.
    void report_operation_failure(
        const OperationTexts& texts, const std::string& message, sentry_context::Data data, gui::App& app) const;
    // Success: "<Op> succeeded" with `success_data`; failure as above with `failure_data`.
    void report_operation_result(const OperationTexts& texts, const Result<void>& result,
        sentry_context::Data failure_data, sentry_context::Data success_data, gui::App& app) const;
    std::optional<gui::Entity<editor::Editor>> open_editor(gui::App& app) const;
    static void refresh_editor(const std::optional<gui::Entity<editor::Editor>>& editor, gui::App& app);
    // Refreshes the open editor when the selected file is `path`.
    void refresh_editor_for_path(const std::string& path, gui::App& app);
    // The git data of the page's telemetry (repository, branch, file, mode, diff view).
    GitTelemetryFacts telemetry_facts() const;

    // ---- the open file ----
    // Opens `path` (repository-relative bytes) in the diff area.
    void open_file(const std::string& path, RevealConflict reveal, gui::Context<GitPage>& cx);
    // Shows `path` as of `commit_id` in the diff area, marked in the history sidebar.
    void open_history_file(const std::string& commit_id, const std::string& path, gui::Context<GitPage>& cx);
    const std::optional<std::string>& selected_file() const { return selected_file_; }
    // What the diff area reports back (through its host, after its own update).
    void diff_selected_file_changed(std::optional<std::string> path, gui::Context<GitPage>& cx);
    void diff_context_changed(gui::Context<GitPage>& cx);

    // ---- branches (branch_dropdown.cpp) ----
    // Lists the branches in the background; only the latest refresh for the selected
    // repository is applied. Without a repository the entries are emptied.
    void refresh_branches(gui::Context<GitPage>& cx);
    void clear_branch_select(gui::Context<GitPage>& cx);
    // The dropdown's choice: gives the keys back to the page and switches to `branch` in
    // the background (the detached entry switches nothing).
    void handle_branch_select_confirm(git::branch::BranchRef branch, gui::Window& window, gui::Context<GitPage>& cx);
    const std::vector<BranchSelectItem>& branch_items() const { return branch_items_; }
    bool branches_loading() const { return branches_loading_; }
    // The branches of the selected repository as the last refresh listed them; none before
    // one listed them.
    const std::optional<BranchListing>& branch_listing() const { return branch_listing_; }
    // A checkout is about to move HEAD: a status read started before it must not be applied.
    void invalidate_pending_reload() { ++reload_generation_; }

    // ---- layout and sidebar ----
    void toggle_terminal_sidebar_visibility(gui::Window& window, gui::Context<GitPage>& cx);
    void focus_editor_or_page(gui::Window& window, gui::Context<GitPage>& cx);
    void set_sidebar_mode(GitSidebarMode mode, gui::Window& window, gui::Context<GitPage>& cx);
    GitSidebarMode sidebar_mode() const { return sidebar_mode_; }
    bool terminal_sidebar_visible() const { return terminal_sidebar_visible_; }
    bool split_diff_view() const { return split_diff_view_; }
    bool markdown_preview() const { return markdown_preview_; }

    // ---- staging and restoring (staging.cpp) ----
    // Each does nothing without a repository; failures are reported by the apply step.
    void stage_file_action(std::string path, gui::Context<GitPage>& cx);
    void unstage_file_action(std::string path, gui::Context<GitPage>& cx);
    void stage_all_action(gui::Context<GitPage>& cx);
    void unstage_all_action(gui::Context<GitPage>& cx);
    // Deletes an untracked file (a link itself, never its target), else restores it.
    void restore_file_action(std::string path, ChangeKind kind, gui::Context<GitPage>& cx);
    // Restores or deletes exactly `entries`; the first failure is reported.
    void restore_all_action(std::vector<RepoStatusEntry> entries, gui::Context<GitPage>& cx);
    // A row's stage button: unstages a row shown as staged, asks before staging a file
    // whose conflicts are not all resolved, else stages.
    void toggle_stage_file_row(
        const std::string& path, ChangeKind kind, StageDirection direction, gui::Context<GitPage>& cx);
    // The header's stage-all button: unstages all when everything is staged, asks first
    // when something is conflicted, else stages all.
    void toggle_stage_all_action(gui::Window& window, gui::Context<GitPage>& cx);
    void confirm_stage_conflicted_file_action(gui::Window& window, std::string path, gui::Context<GitPage>& cx);
    void confirm_stage_all_conflicted_action(gui::Window& window, gui::Context<GitPage>& cx);
    // A row's discard button: asks, then restores (or deletes an untracked file).
    void restore_file_click_action(gui::Window& window, std::string path, ChangeKind kind, gui::Context<GitPage>& cx);
    // The header's discard-all button: asks about the changes shown now; confirming
    // restores exactly those, or asks again when the changes differ by then.
    void restore_all_click_action(gui::Window& window, gui::Context<GitPage>& cx);
    void confirm_restore_all_action(gui::Window& window, std::vector<RepoStatusEntry> shown, gui::Context<GitPage>& cx);

    // ---- interactive rebase (interactive_rebase.cpp) ----
    // Why a new interactive rebase cannot start now; none when it can.
    std::optional<std::string> interactive_rebase_refusal() const;
    // The commits the target would rewrite, oldest first, or the text telling why not. Blocks.
    static std::expected<std::vector<git::interactive_rebase::InteractiveRebaseCommit>, std::string>
    read_interactive_rebase_commits(
        const std::string& repo, const git::interactive_rebase::InteractiveRebaseTarget& target);
    // Shows the todo view in the editor area, replacing one already there.
    void open_interactive_rebase_todo_view_with_commits(git::interactive_rebase::InteractiveRebaseTarget target,
        std::vector<git::interactive_rebase::InteractiveRebaseCommit> commits, gui::Window& window,
        gui::Context<GitPage>& cx);
    void close_interactive_rebase_todo_view(gui::Window& window, gui::Context<GitPage>& cx);
    // Queues the rebase with the user's todo; returns the text the view shows when refused.
    std::optional<std::string> start_interactive_rebase_action(
        const git::interactive_rebase::InteractiveRebaseTarget& target,
        std::vector<git::interactive_rebase::InteractiveRebaseTodoEntry> todo, gui::Window& window,
        gui::Context<GitPage>& cx);
    const std::optional<gui::Entity<interactive_rebase_todo_view::InteractiveRebaseTodoView>>& todo_view() const
    {
        return todo_view_;
    }
    // HEAD has a commit on a branch without upstream.
    bool branch_awaits_publishing() const;

    // ---- merging (merge_operations.cpp) ----
    // Merges `branch` into the current branch behind the repository's other operations.
    // Conflicts open the first conflicted file (scrolled to its first conflict with
    // `reveal`) and prefill the merge commit's message; they are no error. `done` gets the
    // error text of any other failure ("No repository selected." without a repository).
    // Reloading afterwards is the caller's.
    void merge_branch_action(git::branch::BranchRef branch, RevealConflict reveal,
        std::function<void(GitPage&, std::optional<std::string> error, gui::Context<GitPage>&)> done,
        gui::Context<GitPage>& cx);
    // Asks, then aborts the merge in progress as `git merge --abort` does.
    void abort_merge_action(gui::Window& window, gui::Context<GitPage>& cx);
    // Shows `repo` and updates its current branch from `base_branch`: fetch, then merge
    // the remote-tracking branch (else the local one); when a merge or rebase is already
    // in progress its first conflicted file opens instead. Queued behind a running fetch.
    void open_repository_with_action(std::filesystem::path repo, std::string base_branch, gui::Context<GitPage>& cx);

    // The first conflicted path of a fresh status read; none when it cannot be read.
    // Blocks: it reads the repository.
    static std::optional<std::string> first_conflicted_path(const std::filesystem::path& repo);
    // None when no merge or rebase is in progress and nothing is conflicted. Blocks.
    static std::optional<ConflictSnapshot> active_conflict_resolution_snapshot(const std::filesystem::path& repo);

    // ---- the branch's pull request (branch_pr_lookup.cpp) ----
    std::optional<GithubBranchContext> github_branch_context(gui::App& app) const;
    // The context a lookup should run for now: signed in, a published branch, not "HEAD".
    std::optional<GithubBranchContext> branch_pr_lookup_context(gui::App& app) const;
    // Restarts the lookup for the current context, or clears it without one.
    void refresh_branch_pr_lookup(gui::Context<GitPage>& cx);
    // Forgets the lookup; does not notify.
    void clear_branch_pr_lookup();
    // Shows a pull request just created for `context` when that is still the branch's.
    void apply_created_pull_request(
        const GithubBranchContext& context, const api::GithubPullRequest& pull_request, gui::Context<GitPage>& cx);
    // The context "Create PR" is offered for right now, or none.
    std::optional<GithubBranchContext> create_pull_request_branch_context(gui::App& app) const;
    BranchPrView branch_pr_view() const { return branch_pr_.view(); }
    const std::optional<api::ApiClient>& api_client() const { return api_; }
    // The dialog for `context`; a pull request created there shows in the header at once.
    void open_create_pull_request_dialog(
        api::ApiClient client, GithubBranchContext context, gui::Window& window, gui::App& app);

private:
    // The entities the page owns from the start.
    struct Parts {
        gui::FocusHandle focus;
        gui::WindowId window_id;
        gui::Entity<kit::ListState> file_list;
        gui::Entity<terminal::terminal_view::TerminalView> terminal_view;
        gui::Entity<kit::InputState> commit_input;
        gui::Entity<DiffArea> diff_area;
    };
    explicit GitPage(Parts parts)
        : focus_handle_(std::move(parts.focus))
        , window_id_(parts.window_id)
        , file_list_(std::move(parts.file_list))
        , terminal_view_(std::move(parts.terminal_view))
        , diff_area_(std::move(parts.diff_area))
        , composer_(std::move(parts.commit_input), parts.window_id)
    {
    }

    void install_handles(gui::Context<GitPage>& cx);
    // The switch itself, once the open file's unsaved edits (if any) are dealt with.
    void switch_repository(std::filesystem::path path, gui::Context<GitPage>& cx);
    void start_polling(gui::Context<GitPage>& cx);
    void schedule_poll(std::chrono::milliseconds delay, gui::Context<GitPage>& cx);
    void run_poll_tick(gui::Context<GitPage>& cx);
    void apply_poll_result(const StatusPollRequest& request, std::optional<StatusSnapshot> snapshot,
        std::chrono::nanoseconds cost, gui::Context<GitPage>& cx);
    // Whether applying a poll's `snapshot` would leave the page as it is, so the poll
    // neither applies it nor draws.
    bool poll_changes_nothing(const StatusSnapshot& snapshot, gui::Context<GitPage>& cx) const;
    // Tells the poll whether the page's state wants every poll to read (see status_poll.h).
    void follow_poll_needs(gui::Context<GitPage>& cx) const;
    void apply_reload_result(std::filesystem::path repo, std::uint64_t generation, bool history_requested,
        Result<StatusSnapshot> snapshot, gui::Context<GitPage>& cx);
    // Forgets what was read from the repository (no repository, or none could be read).
    void forget_repository_status(gui::Context<GitPage>& cx);
    void clear_repository_state(gui::Context<GitPage>& cx);
    void empty_repository_view(bool history_requested, gui::Context<GitPage>& cx);
    void close_open_file(gui::Context<GitPage>& cx);
    void with_diff_area(std::function<void(DiffArea&, gui::Window&, gui::Context<DiffArea>&)> f, gui::App& app);
    // Publishes the repository, its branch, HEAD and GitHub repository as the last snapshot read them.
    void update_active_local_repo(gui::App& app) const;
    // The GitHub remote the last snapshot read, for the next one to reuse while it holds.
    std::optional<GithubRemoteReading> last_github_remote() const;
    // Whether the dropdown lists the selected folder first (else as the recent list has it,
    // if at all).
    enum class ListSelected : std::uint8_t { No, Yes };
    // The recent repositories for the dropdown.
    void rebuild_recent_repo_items(const std::filesystem::path& selected, ListSelected list_selected);
    // Records `path` as recent once it opens as a repository with a working tree.
    void remember_once_opened(std::filesystem::path path, gui::Context<GitPage>& cx);
    void apply_branch_refresh(
        std::filesystem::path repo, std::uint64_t generation, BranchRefreshResult result, gui::Context<GitPage>& cx);
    void apply_branch_switch(std::string branch, std::optional<gui::Entity<editor::Editor>> editor, Result<void> result,
        gui::Context<GitPage>& cx);
    // The common shape of a one-file and a whole-tree operation (staging.cpp).
    void run_file_operation(const OperationTexts& texts, const std::string& path,
        std::function<Result<void>(const std::string& repo, const std::string& path)> work, sentry_context::Data extra,
        std::function<void(GitPage&, gui::Context<GitPage>&)> on_success, gui::Context<GitPage>& cx);
    std::optional<std::string> apply_merge_outcome(const git::branch::BranchRef& branch, RevealConflict reveal,
        const MergeOutcome& outcome, gui::Context<GitPage>& cx);
    void start_abort_merge(gui::Context<GitPage>& cx);
    void set_pending_base_branch(std::optional<std::string> branch, gui::Context<GitPage>& cx);
    void start_merge_base_branch_action(std::filesystem::path repo, std::string base_branch, gui::Context<GitPage>& cx);
    void run_whole_tree_operation(const OperationTexts& texts,
        std::function<Result<void>(const std::string& repo)> work, gui::Context<GitPage>& cx);
    // After a status snapshot: a new lookup only when its context changed.
    void follow_branch_pr_lookup(gui::Context<GitPage>& cx);

    // Rendering (git_page_render.cpp, git_sidebar.cpp, git_page_header.cpp).
    gui::AnyElement render_header(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_branch_select(gui::Window& window, gui::Context<GitPage>& cx);
    HeaderPrFacts header_pr_facts(gui::App& app) const;
    std::optional<gui::AnyElement> render_pull_request_status(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_repository_empty_state(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_repository_error_state(const Error& error, gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_editor_area(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_todo_view_area(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_sidebar(gui::Window& window, gui::Context<GitPage>& cx);
    gui::AnyElement render_sidebar_header(gui::Window& window, gui::Context<GitPage>& cx);

    gui::FocusHandle focus_handle_;
    gui::WindowId window_id_;
    gui::WeakEntity<GitPage> self_;
    std::vector<gui::Subscription> subscriptions_;

    std::optional<std::filesystem::path> selected_repo_;
    std::vector<RecentRepoItem> recent_repo_items_;
    RepoStatus status_;
    std::optional<Error> repository_error_;
    std::optional<std::string> selected_file_;
    GitSidebarMode sidebar_mode_ = GitSidebarMode::Changes;
    bool terminal_sidebar_visible_ = false;
    // Set by a restore: the next snapshot opens the first changed file.
    bool open_first_file_on_next_status_ = false;
    // The diff area's view settings, mirrored for telemetry and the changes list.
    bool split_diff_view_ = false;
    bool ignore_whitespace_ = false;
    bool unified_file_view_ = false;
    bool markdown_preview_ = false;

    gui::Entity<kit::ListState> file_list_;
    gui::Entity<terminal::terminal_view::TerminalView> terminal_view_;
    gui::Entity<DiffArea> diff_area_;
    std::optional<gui::Entity<interactive_rebase_todo_view::InteractiveRebaseTodoView>> todo_view_;
    CommitComposer composer_;
    RemoteOperations remote_;
    HistorySidebar history_;

    std::vector<BranchSelectItem> branch_items_;
    std::optional<BranchListing> branch_listing_;
    bool branches_loading_ = false;
    std::uint64_t branches_generation_ = 0;
    // The branch refresh in flight; a newer one drops it.
    gui::Task<void> branch_task_;

    // The page's copy of the backend client (absent when the application has none), for
    // the branch's pull request; the sign-in service puts the token on every copy.
    std::optional<api::ApiClient> api_;
    BranchPrLookup branch_pr_;

    // A newer reload replaces an older one here; git operations keep no slot (they are
    // queued per repository and always applied).
    gui::Task<void> reload_task_;
    gui::Task<void> poll_task_;
    // What the poll's ticks ask, off the UI thread, whether there is anything to read.
    std::shared_ptr<StatusPoll> poll_ = std::make_shared<StatusPoll>();
    std::uint64_t reload_generation_ = 0;
    bool status_refreshing_ = false;
    std::chrono::milliseconds poll_delay_ = kPollInterval;
    // The newest reload's generation, read by queued reloads to skip superseded reads.
    std::shared_ptr<std::atomic<std::uint64_t>> latest_reload_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::size_t operations_in_flight_ = 0;
};

template<typename Work, typename Apply>
void GitPage::enqueue_operation(const std::filesystem::path& repo, Work work, Apply apply, gui::Context<GitPage>& cx)
{
    ++operations_in_flight_;
    RepoOperationQueue::enqueue(
        cx, repo, [repo_text = repo.string(), work = std::move(work)]() mutable { return work(repo_text); })
        .then(cx.weak_entity(),
            [apply = std::move(apply)](GitPage& page, auto result, gui::Context<GitPage>& cx) mutable {
                --page.operations_in_flight_;
                apply(page, std::move(result), cx);
                cx.notify();
            })
        .detach();
}

} // namespace workspace::git_page
