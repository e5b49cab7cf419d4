// The local clone panel (local_clone_panel.h): finding, switching, syncing and handing
// the clone to the Git page.

#include "gui/div.h"
#include "kit/button.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/local_clone.h"
#include "pages/github_pr_details_page/local_clone_panel.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "ui/confirm_dialog.h"
#include "workspace/config/config_store.h"
#include "workspace/core/unicode_text.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/repo_operation_queue.h"

#include "git/branch.h"
#include "git/remote.h"
#include "git/stash.h"

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// Stashes tracked and untracked files under the default message (none when it cannot be
// made).
Result<void> stash_for_branch_change(const std::string& path)
{
    auto message = git::branch::default_stash_message(path);
    return git::branch::create_stash(path, true, message ? std::optional(*message) : std::nullopt);
}

std::string outermost(const Error& error)
{
    // An empty chain still gives a text, so the panel has something to show for the failure.
    return error.chain().empty() ? std::string("unknown error") : error.chain().front();
}

} // namespace

// ---- finding the clone ----

void LocalClonePanel::adopt_found_clone(ActiveLocalRepo repo)
{
    state_.resolved_local_repo = std::move(repo);
    // The flag goes with the value: needs_search looks at the flag and not at the clone, so
    // setting the clone alone would let another search start.
    state_.resolved_local_repo_known = true;
}

// The Git page may have any repository open, so it counts only once details are loaded and its
// remote matches them. Without details there is nothing to compare with and the answer is empty.
std::optional<ActiveLocalRepo> LocalClonePanel::active_for_pull_request(const Page& page, gui::App& app) const
{
    if (!page.record().details)
        return std::nullopt;
    auto active = ActiveLocalRepoStore::get(app);
    if (active && local_repo_matches(*active, *page.record().details))
        return active;
    return std::nullopt;
}

std::optional<ActiveLocalRepo> LocalClonePanel::clone(const Page& page, gui::App& app) const
{
    // The Git page's repository wins over the search result, so both pages work on the same clone
    // when there are several of one repository.
    if (auto active = active_for_pull_request(page, app))
        return active;
    return state_.resolved_local_repo;
}

GithubPrLocalProjectAvailability LocalClonePanel::availability(const Page& page, gui::App& app) const
{
    const PrRecord& record = page.record();
    // Details that are not loaded yet are passed as null, which gives LocalUnavailable, as does a
    // commit filter.
    return local_project_availability(
        clone(page, app), record.details ? &*record.details : nullptr, record.commit_filter.has_value());
}

bool LocalClonePanel::needs_search(const Page& page, gui::App& app) const
{
    // "Known" means that a search has answered, not that it found something. An empty answer also
    // sets the flag, which stops a fruitless search from being started again and again.
    return !page.record().commit_filter && page.record().details && !state_.resolved_local_repo_known
        && !state_.local_repo_match_task.is_active() && !active_for_pull_request(page, app);
}

void LocalClonePanel::refresh_match(const Page& page, PageContext& cx)
{
    LocalCloneState& local = state_;
    const PrRecord& record = page.record();
    // Returning here leaves the running search and its generation alone, so its answer is still
    // accepted.
    if (local.local_repo_match_task.is_active())
        return;
    // With the Git page's repository in use the search result is dropped and marked unknown. If
    // that page later moves to an unrelated repository, needs_search becomes true again and a
    // search can start.
    if (!record.details || active_for_pull_request(page, cx)) {
        local.resolved_local_repo.reset();
        local.resolved_local_repo_known = false;
        local.local_repo_match_task = {};
        return;
    }
    // Each search carries its own number. If the counter stands at 5 for this search and has moved
    // on by the time it ends, the answer no longer belongs to the current state and is ignored.
    const std::uint64_t generation = ++local.local_repo_match_generation;
    local.resolved_local_repo.reset();
    local.resolved_local_repo_known = false;
    // A repository that is open on the Git page has already failed to match by this point, so the
    // search skips its folder instead of reading it again.
    auto active = ActiveLocalRepoStore::get(cx);
    std::optional<std::filesystem::path> skip = active ? std::optional(active->path) : std::nullopt;
    // The details are copied into the job, which runs off the UI thread while the page's record
    // may change. The list of recent repositories is loaded there too, keeping that work away from
    // the UI.
    local.local_repo_match_task = gui::spawn_blocking([details = *record.details, skip] {
        std::vector<std::string> recent;
        for (const auto& entry : config::ConfigStore::load_recent_repositories())
            recent.push_back(entry.path);
        return find_matching_recent_local_repo(details, skip, recent);
    }).then(cx.weak_entity(), [generation](Page& page, std::optional<ActiveLocalRepo> found, PageContext& cx) {
        LocalCloneState& local = page.clone_panel().state_;
        // This test must come before the task is cleared: a stale answer would otherwise clear the
        // task of a newer search and make it look finished.
        if (local.local_repo_match_generation != generation)
            return;
        local.local_repo_match_task = {};
        local.resolved_local_repo_known = true;
        local.resolved_local_repo = std::move(found);
        cx.notify();
    });
}

// Spreads the state read after a switch or sync to the two places that clone() reads from, so that
// availability answers from the new branch and HEAD at once.
void LocalClonePanel::sync_snapshot(const Page& page, const ActiveLocalRepo& snapshot, PageContext& cx)
{
    LocalCloneState& local = state_;
    const PrRecord& record = page.record();
    // The Git page's store follows a branch operation on its own repository at once.
    if (auto active = ActiveLocalRepoStore::get(cx); active && active->path == snapshot.path)
        ActiveLocalRepoStore::set(cx, snapshot);
    // The details are those shown now, which need not be the ones the operation began with. If the
    // snapshot no longer matches, the result is forgotten and marked unknown, so that a search can
    // run for the current pull request.
    if (record.details && local_repo_matches(snapshot, *record.details)) {
        local.resolved_local_repo = snapshot;
        local.resolved_local_repo_known = true;
    } else {
        local.resolved_local_repo.reset();
        local.resolved_local_repo_known = false;
    }
}

// ---- switching and syncing ----

void LocalClonePanel::prompt_or_switch(Page& page, gui::Window& window, PageContext& cx)
{
    if (state_.local_branch_switching)
        return;
    const auto found = availability(page, cx);
    // A switch makes sense in this state alone; in the other three the call does nothing.
    const auto* other = std::get_if<LocalOtherBranch>(&found);
    if (!other)
        return;
    // No post action is passed in either case, so after the switch the user stays on this page.
    if (other->has_local_changes)
        confirm_switch_with_stash(page, std::nullopt, window, cx);
    else
        switch_to_pr_branch(page, false, std::nullopt, cx);
}

void LocalClonePanel::confirm_switch_with_stash(
    const Page& page, std::optional<LocalPostAction> post, gui::Window& window, PageContext& cx)
{
    const PrRecord& record = page.record();
    if (!record.details)
        return;
    // The dialog may stay open for long, so it holds the page weakly. Nothing about the clone is
    // carried along: switch_to_pr_branch works out the availability again when the user confirms.
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog("Stash changes before switching branches?",
            "Create a stash with tracked and untracked files, then switch to " + record.details->head_ref_name + "?")
            .confirm_label("Stash and switch")
            .cancel_label("Cancel")
            .on_confirm([weak, post](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app,
                    [&](Page& page, PageContext& cx) { page.clone_panel().switch_to_pr_branch(page, true, post, cx); });
                return true;
            }));
}

void LocalClonePanel::switch_to_pr_branch(Page& page, bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    LocalCloneState& local = state_;
    const PrRecord& record = page.record();
    const auto found = availability(page, cx);
    const auto* other = std::get_if<LocalOtherBranch>(&found);
    // The state may have changed since the prompt, for example because the clone was switched
    // elsewhere in the meantime. In that case nothing is stashed and nothing is switched.
    if (!other || local.local_branch_switching || !record.details)
        return;
    const std::string branch = record.details->head_ref_name;
    const std::filesystem::path path = other->path;
    // Set before the job is queued, as it may have to wait for other operations on the same clone.
    // Until the result arrives this flag turns away a second switch and disables the conflicts
    // button.
    local.local_branch_switching = true;
    local.local_branch_switch_error.reset();
    // An earlier sync error is cleared as well, since it described the clone on the branch that is
    // now being left.
    local.local_branch_sync_error.reset();
    cx.notify();
    local.local_branch_switch_task
        = RepoOperationQueue::enqueue(cx, path, [path, branch, stash]() -> Result<ActiveLocalRepo> {
              const std::string text = path.string();
              // The stash comes first, and a failed stash ends the job before the branch is
              // touched. The stash is not applied again afterwards; the changes stay in it.
              if (stash)
                  TRY(stash_for_branch_change(text));
              TRY(git::branch::switch_to_branch_name(text, branch));
              // Passing the branch name spares a status read, since the switch to it has just
              // succeeded.
              return local_repo_snapshot(path, branch);
          }).then(cx.weak_entity(), [path, post](Page& page, Result<ActiveLocalRepo> result, PageContext& cx) {
              LocalCloneState& local = page.clone_panel().state_;
              local.local_branch_switch_task = {};
              local.local_branch_switching = false;
              apply_branch_result(page, true, std::move(result), path, post, cx);
          });
}

// Takes the path from the availability, so it acts only on a clone that is already on the pull
// request's branch. A clone at the head is synced too, which lets the stash and the post action
// run for it.
void LocalClonePanel::update_to_head(Page& page, bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    const auto found = availability(page, cx);
    if (const auto* at = std::get_if<LocalAtPrHead>(&found))
        sync_to_head(page, at->path, stash, std::move(post), cx);
    else if (const auto* behind = std::get_if<LocalNotAtPrHead>(&found))
        sync_to_head(page, behind->path, stash, std::move(post), cx);
}

// Does not check the availability itself: the caller vouches that the clone at `path` is on the
// pull request's branch. That lets execute_post_action call it straight after a switch.
void LocalClonePanel::sync_to_head(
    Page& page, const std::filesystem::path& path, bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    LocalCloneState& local = state_;
    const PrRecord& record = page.record();
    if (local.local_branch_syncing || !record.details)
        return;
    const std::string branch = record.details->head_ref_name;
    // Branch and head are copied now, so the job aims at the commit shown when it was requested
    // even if newer details arrive while it waits in the queue.
    const std::string head = record.details->head_sha;
    local.local_branch_syncing = true;
    local.local_branch_sync_error.reset();
    cx.notify();
    // The git layer checks for local changes again right before it moves the branch, so an
    // edit made during the fetch is never overwritten.
    local.local_branch_sync_task
        = RepoOperationQueue::enqueue(cx, path, [path, branch, head, stash]() -> Result<ActiveLocalRepo> {
              const std::string text = path.string();
              if (stash)
                  TRY(stash_for_branch_change(text));
              TRY(git::branch::sync_current_branch_to_head(text, branch, head));
              return local_repo_snapshot(path, branch);
          }).then(cx.weak_entity(), [path, post](Page& page, Result<ActiveLocalRepo> result, PageContext& cx) {
              LocalCloneState& local = page.clone_panel().state_;
              // Task and flag are cleared before apply_branch_result, because the post action may
              // call sync_to_head. That call returns at once while the flag is set and stores its
              // new task in this same field, which clearing afterwards would drop.
              local.local_branch_sync_task = {};
              local.local_branch_syncing = false;
              apply_branch_result(page, false, std::move(result), path, post, cx);
          });
}

// Shared end of switch and sync; `switched` picks whose error is written. The order on success
// matters: the snapshot is stored first, then the unchanged files are loaded, and the post action
// comes last because it may start another operation on the clone.
void LocalClonePanel::apply_branch_result(Page& page, bool switched, Result<ActiveLocalRepo> result,
    const std::filesystem::path& path, const std::optional<LocalPostAction>& post, PageContext& cx)
{
    LocalClonePanel& panel = page.clone_panel();
    ErrorText& error = switched ? panel.state_.local_branch_switch_error : panel.state_.local_branch_sync_error;
    // After a failure neither the snapshot nor the post action is used, so a failed stash, switch
    // or sync does not open the Git page.
    if (!result) {
        error = outermost(result.error());
        cx.notify();
        return;
    }
    error.reset();
    panel.sync_snapshot(page, *result, cx);
    page.changes_tab().load_local_project_files(path, cx);
    if (post)
        panel.execute_post_action(page, *post, path, result->head_sha, cx);
    cx.notify();
}

void LocalClonePanel::execute_post_action(Page& page, const LocalPostAction& post, const std::filesystem::path& path,
    const std::optional<std::string>& head, PageContext& cx)
{
    const PrRecord& record = page.record();
    // `head` is the clone's HEAD as the job that just ended read it.
    if (post.kind == LocalPostAction::Kind::CheckHeadThenOpenGitPage) {
        // A HEAD that could not be read counts as not being at the head and leads to a sync.
        // Without details sync_to_head returns at once, and the Git page is not opened.
        if (!head || !record.details || *head != record.details->head_sha) {
            // The follow-up changes kind, so the chain ends after one sync. Say HEAD is "aaa" and
            // the pull request is at "bbb": the first pass syncs, and the second, now
            // OpenGitPageAtMergeBase, skips the comparison and opens the page. No stash is asked
            // for, as the switch before it either began without changes or has stashed them.
            sync_to_head(page, path, false,
                LocalPostAction { LocalPostAction::Kind::OpenGitPageAtMergeBase, post.base_branch }, cx);
            return;
        }
    }
    GitPageHandle::show_repository_and_merge_base(cx, path, post.base_branch);
}

// ---- the Overview's conflicts action ----

gui::AnyElement LocalClonePanel::render_conflicts_action(const Page& page, const ConflictsRow& row, PageContext& cx)
{
    const LocalCloneState& local = state_;
    // An empty element stands in for the button when there is no clone to act on.
    if (std::holds_alternative<LocalUnavailable>(availability(page, cx)))
        return gui::div();
    auto weak = cx.weak_entity();
    // The wrapper keeps a left press on the button from also reaching handlers of the elements
    // around it.
    return gui::div()
        .on_mouse_down(gui::MouseButton::Left,
            [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
        .child(kit::button("github-pr-overview-conflicts-action")
                   .small()
                   .label(row.state == ConflictsState::Conflicts ? "Resolve conflicts" : "Update branch")
                   .disabled(local.local_branch_switching || local.local_branch_syncing)
                   .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                       (void)weak.update(app, [&](GithubPrDetailsPage& page, PageContext& cx) {
                           page.clone_panel().open_in_git_page(page, window, cx);
                       });
                   }));
}

// Leads the clone to the Git page by the shortest route its state allows: a switch from another
// branch, a sync when it is behind, or opening it directly. Local changes add a question to the
// user first, except in the middle of a merge, rebase or conflict.
void LocalClonePanel::open_in_git_page(Page& page, gui::Window& window, PageContext& cx)
{
    const PrRecord& record = page.record();
    if (!record.details)
        return;
    // Only a readiness report says the branch conflicts or is out of date.
    const auto& state = record.merge_readiness ? record.merge_readiness->mergeable_state : std::nullopt;
    // The state is matched without regard to case or outer spaces, so " Dirty " counts as "dirty".
    // GitHub uses "dirty" for conflicts and "behind" for an outdated branch. With no report the
    // key is empty and the method ends below.
    const std::string key = state ? ascii_lowercase(trim_unicode_whitespace(*state)) : std::string();
    const bool needs_work = key == "dirty" || key == "behind";
    if (!needs_work)
        return;
    LocalPostAction post { LocalPostAction::Kind::OpenGitPageAtMergeBase, record.details->base_ref_name };
    const auto found = availability(page, cx);
    // Fetched beside the availability because LocalAtPrHead does not say whether there are
    // changes.
    const auto clone = this->clone(page, cx);
    // prepare_or_open dereferences the current pull request, so it must exist before any branch
    // below runs.
    if (!page.current_pr())
        return;
    const bool has_changes = clone && clone->has_changes;
    // Whether the clone must be stashed first is read off the UI thread; the answer asks
    // or hands the clone over, unless another pull request is shown by then.
    auto prepare_or_open = [&](const std::filesystem::path& path) {
        // Kept by value and compared when the answer arrives: the user may have moved to another
        // pull request while the check ran, and its clone must not be handed over under the old
        // one's base branch.
        const CurrentPrContext target = *page.current_pr();
        state_.local_prepare_check_task = gui::spawn_blocking([path, has_changes] {
            return should_prepare_local_branch_before_opening_git_page(path, has_changes);
        }).then(cx.weak_entity(), [path, post, target](Page& page, bool prepare, PageContext& cx) {
            LocalClonePanel& panel = page.clone_panel();
            panel.state_.local_prepare_check_task = {};
            if (page.current_pr() != target)
                return;
            if (!prepare) {
                // No HEAD is needed here: prepare_or_open is used only where the post action is
                // still OpenGitPageAtMergeBase, and that kind does not look at it.
                panel.execute_post_action(page, post, path, std::nullopt, cx);
                return;
            }
            // The window is looked up again instead of keeping the reference from the click, which
            // may be gone by now. Without a window no question is asked and the clone is left
            // alone.
            if (gui::Window* window = cx.app().window(page.page_window()))
                confirm_open_git_page_with_stash(path, post, *window, cx);
        });
    };
    if (const auto* other = std::get_if<LocalOtherBranch>(&found)) {
        // Being on the right branch after the switch does not mean being at the head: the local
        // branch may hold older commits. This kind compares HEAD and syncs if needed before the
        // page opens. It must be set before `post` is passed on below.
        post.kind = LocalPostAction::Kind::CheckHeadThenOpenGitPage;
        if (other->has_local_changes)
            confirm_switch_with_stash(page, post, window, cx);
        else
            switch_to_pr_branch(page, false, post, cx);
    } else if (const auto* at = std::get_if<LocalAtPrHead>(&found)) {
        // At the head and without changes there is no git work left, so the page opens at once.
        if (has_changes)
            prepare_or_open(at->path);
        else
            execute_post_action(page, post, at->path, std::nullopt, cx);
    } else if (const auto* behind = std::get_if<LocalNotAtPrHead>(&found)) {
        // With no changes the branch can be synced straight away, and the page opens when that
        // succeeds. With changes, the check decides between asking for a stash and handing over a
        // clone in mid-merge as it is.
        if (!behind->has_local_changes)
            update_to_head(page, false, post, cx);
        else
            prepare_or_open(behind->path);
    }
}

void LocalClonePanel::confirm_open_git_page_with_stash(
    const std::filesystem::path& path, const LocalPostAction& post, gui::Window& window, PageContext& cx)
{
    // Path and post action are copied into the handler, as the dialog outlives this call.
    // Confirming goes to sync_to_head with the stash on, also for a clone already at the head, so
    // stash and sync run as one queued job and the page opens after both have succeeded.
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog("Stash changes before opening Git page?",
            std::string(
                "Create a stash with tracked and untracked files, then prepare this PR branch in the Git page?"))
            .confirm_label("Stash and open Git page")
            .cancel_label("Cancel")
            .on_confirm([weak, path, post](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app,
                    [&](Page& page, PageContext& cx) { page.clone_panel().sync_to_head(page, path, true, post, cx); });
                return true;
            }));
}

} // namespace workspace::github_pr_details_page
