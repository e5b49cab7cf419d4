// The page's local clone: finding it (the repository open on the Git page first, then a
// search of the recent repositories off the UI thread), switching it to the pull-request
// branch and bringing it to the pull-request head, and the conflicts action that hands it
// to the Git page. Stash, switch and sync run in the repository's queue of git operations,
// so they never run beside each other or beside a Git page operation on that clone.

#include "gui/div.h"
#include "kit/button.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/local_clone.h"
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
    return error.chain().empty() ? std::string("unknown error") : error.chain().front();
}

} // namespace

// ---- finding the clone ----

std::optional<ActiveLocalRepo> GithubPrDetailsPage::active_local_repo_for_pull_request(gui::App& app) const
{
    if (!record.details)
        return std::nullopt;
    auto active = ActiveLocalRepoStore::get(app);
    if (active && local_repo_matches(*active, *record.details))
        return active;
    return std::nullopt;
}

std::optional<ActiveLocalRepo> GithubPrDetailsPage::local_clone(gui::App& app) const
{
    if (auto active = active_local_repo_for_pull_request(app))
        return active;
    return local.resolved_local_repo;
}

GithubPrLocalProjectAvailability GithubPrDetailsPage::local_availability(gui::App& app) const
{
    return local_project_availability(
        local_clone(app), record.details ? &*record.details : nullptr, record.commit_filter.has_value());
}

void GithubPrDetailsPage::refresh_resolved_local_repo_match(PageContext& cx)
{
    if (local.local_repo_match_task.is_active())
        return;
    if (!record.details || active_local_repo_for_pull_request(cx)) {
        local.resolved_local_repo.reset();
        local.resolved_local_repo_known = false;
        local.local_repo_match_task = {};
        return;
    }
    const std::uint64_t generation = ++local.local_repo_match_generation;
    local.resolved_local_repo.reset();
    local.resolved_local_repo_known = false;
    auto active = ActiveLocalRepoStore::get(cx);
    std::optional<std::filesystem::path> skip = active ? std::optional(active->path) : std::nullopt;
    local.local_repo_match_task = gui::spawn_blocking([details = *record.details, skip] {
        std::vector<std::string> recent;
        for (const auto& entry : config::ConfigStore::load_recent_repositories())
            recent.push_back(entry.path);
        return find_matching_recent_local_repo(details, skip, recent);
    }).then(cx.weak_entity(), [generation](Page& page, std::optional<ActiveLocalRepo> found, PageContext& cx) {
        if (page.local.local_repo_match_generation != generation)
            return;
        page.local.local_repo_match_task = {};
        page.local.resolved_local_repo_known = true;
        page.local.resolved_local_repo = std::move(found);
        cx.notify();
    });
}

void GithubPrDetailsPage::sync_local_snapshot(const ActiveLocalRepo& snapshot, PageContext& cx)
{
    // The Git page's store follows a branch operation on its own repository at once.
    if (auto active = ActiveLocalRepoStore::get(cx); active && active->path == snapshot.path)
        ActiveLocalRepoStore::set(cx, snapshot);
    if (record.details && local_repo_matches(snapshot, *record.details)) {
        local.resolved_local_repo = snapshot;
        local.resolved_local_repo_known = true;
    } else {
        local.resolved_local_repo.reset();
        local.resolved_local_repo_known = false;
    }
}

// ---- switching and syncing ----

void GithubPrDetailsPage::prompt_or_switch_local_branch_to_pr_branch(gui::Window& window, PageContext& cx)
{
    if (local.local_branch_switching)
        return;
    const auto availability = local_availability(cx);
    const auto* other = std::get_if<LocalOtherBranch>(&availability);
    if (!other)
        return;
    if (other->has_local_changes)
        confirm_switch_local_branch_with_stash(std::nullopt, window, cx);
    else
        switch_local_branch_to_pr_branch(false, std::nullopt, cx);
}

void GithubPrDetailsPage::confirm_switch_local_branch_with_stash(
    std::optional<LocalPostAction> post, gui::Window& window, PageContext& cx)
{
    if (!record.details)
        return;
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog("Stash changes before switching branches?",
            "Create a stash with tracked and untracked files, then switch to " + record.details->head_ref_name + "?")
            .confirm_label("Stash and switch")
            .cancel_label("Cancel")
            .on_confirm([weak, post](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { page.switch_local_branch_to_pr_branch(true, post, cx); });
                return true;
            }));
}

void GithubPrDetailsPage::switch_local_branch_to_pr_branch(
    bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    const auto availability = local_availability(cx);
    const auto* other = std::get_if<LocalOtherBranch>(&availability);
    if (!other || local.local_branch_switching || !record.details)
        return;
    const std::string branch = record.details->head_ref_name;
    const std::filesystem::path path = other->path;
    local.local_branch_switching = true;
    local.local_branch_switch_error.reset();
    local.local_branch_sync_error.reset();
    cx.notify();
    local.local_branch_switch_task
        = RepoOperationQueue::enqueue(cx, path, [path, branch, stash]() -> Result<ActiveLocalRepo> {
              const std::string text = path.string();
              if (stash)
                  TRY(stash_for_branch_change(text));
              TRY(git::branch::switch_to_branch_name(text, branch));
              return local_repo_snapshot(path, branch);
          }).then(cx.weak_entity(), [path, post](Page& page, Result<ActiveLocalRepo> result, PageContext& cx) {
              page.local.local_branch_switch_task = {};
              page.local.local_branch_switching = false;
              page.apply_local_branch_result(true, std::move(result), path, post, cx);
          });
}

void GithubPrDetailsPage::update_local_branch_to_pr_head(
    bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    const auto availability = local_availability(cx);
    if (const auto* at = std::get_if<LocalAtPrHead>(&availability))
        start_sync_local_branch_to_pr_head(at->path, stash, std::move(post), cx);
    else if (const auto* behind = std::get_if<LocalNotAtPrHead>(&availability))
        start_sync_local_branch_to_pr_head(behind->path, stash, std::move(post), cx);
}

void GithubPrDetailsPage::start_sync_local_branch_to_pr_head(
    const std::filesystem::path& path, bool stash, std::optional<LocalPostAction> post, PageContext& cx)
{
    if (local.local_branch_syncing || !record.details)
        return;
    const std::string branch = record.details->head_ref_name;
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
              page.local.local_branch_sync_task = {};
              page.local.local_branch_syncing = false;
              page.apply_local_branch_result(false, std::move(result), path, post, cx);
          });
}

void GithubPrDetailsPage::apply_local_branch_result(bool switched, Result<ActiveLocalRepo> result,
    const std::filesystem::path& path, const std::optional<LocalPostAction>& post, PageContext& cx)
{
    ErrorText& error = switched ? local.local_branch_switch_error : local.local_branch_sync_error;
    if (!result) {
        error = outermost(result.error());
        cx.notify();
        return;
    }
    error.reset();
    sync_local_snapshot(*result, cx);
    load_local_project_files(path, cx);
    if (post)
        execute_local_project_post_action(*post, path, result->head_sha, cx);
    cx.notify();
}

void GithubPrDetailsPage::execute_local_project_post_action(const LocalPostAction& post,
    const std::filesystem::path& path, const std::optional<std::string>& head, PageContext& cx)
{
    // `head` is the clone's HEAD as the job that just ended read it.
    if (post.kind == LocalPostAction::Kind::CheckHeadThenOpenGitPage) {
        if (!head || !record.details || *head != record.details->head_sha) {
            start_sync_local_branch_to_pr_head(
                path, false, LocalPostAction { LocalPostAction::Kind::OpenGitPageAtMergeBase, post.base_branch }, cx);
            return;
        }
    }
    GitPageHandle::show_repository_and_merge_base(cx, path, post.base_branch);
}

// ---- the Overview's conflicts action ----

gui::AnyElement GithubPrDetailsPage::render_overview_conflicts_action(const ConflictsRow& row, PageContext& cx)
{
    if (std::holds_alternative<LocalUnavailable>(local_availability(cx)))
        return gui::div();
    auto weak = cx.weak_entity();
    return gui::div()
        .on_mouse_down(gui::MouseButton::Left,
            [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
        .child(kit::button("github-pr-overview-conflicts-action")
                   .small()
                   .label(row.state == ConflictsState::Conflicts ? "Resolve conflicts" : "Update branch")
                   .disabled(local.local_branch_switching || local.local_branch_syncing)
                   .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                       (void)weak.update(app, [&](GithubPrDetailsPage& page, PageContext& cx) {
                           page.open_overview_pr_alert_in_git_page(window, cx);
                       });
                   }));
}

void GithubPrDetailsPage::open_overview_pr_alert_in_git_page(gui::Window& window, PageContext& cx)
{
    if (!record.details)
        return;
    // Only a readiness report says the branch conflicts or is out of date.
    const auto& state = record.merge_readiness ? record.merge_readiness->mergeable_state : std::nullopt;
    const std::string key = state ? ascii_lowercase(trim_unicode_whitespace(*state)) : std::string();
    const bool needs_work = key == "dirty" || key == "behind";
    if (!needs_work)
        return;
    LocalPostAction post { LocalPostAction::Kind::OpenGitPageAtMergeBase, record.details->base_ref_name };
    const auto availability = local_availability(cx);
    const auto clone = local_clone(cx);
    if (!current_pr_)
        return;
    const bool has_changes = clone && clone->has_changes;
    // Whether the clone must be stashed first is read off the UI thread; the answer asks
    // or hands the clone over, unless another pull request is shown by then.
    auto prepare_or_open = [&](const std::filesystem::path& path) {
        const CurrentPrContext target = *current_pr_;
        local.local_prepare_check_task = gui::spawn_blocking([path, has_changes] {
            return should_prepare_local_branch_before_opening_git_page(path, has_changes);
        }).then(cx.weak_entity(), [path, post, target](Page& page, bool prepare, PageContext& cx) {
            page.local.local_prepare_check_task = {};
            if (page.current_pr() != target)
                return;
            if (!prepare) {
                page.execute_local_project_post_action(post, path, std::nullopt, cx);
                return;
            }
            if (gui::Window* window = cx.app().window(page.page_window_))
                page.confirm_open_git_page_with_stash(path, post, *window, cx);
        });
    };
    if (const auto* other = std::get_if<LocalOtherBranch>(&availability)) {
        post.kind = LocalPostAction::Kind::CheckHeadThenOpenGitPage;
        if (other->has_local_changes)
            confirm_switch_local_branch_with_stash(post, window, cx);
        else
            switch_local_branch_to_pr_branch(false, post, cx);
    } else if (const auto* at = std::get_if<LocalAtPrHead>(&availability)) {
        if (has_changes)
            prepare_or_open(at->path);
        else
            execute_local_project_post_action(post, at->path, std::nullopt, cx);
    } else if (const auto* behind = std::get_if<LocalNotAtPrHead>(&availability)) {
        if (!behind->has_local_changes)
            update_local_branch_to_pr_head(false, post, cx);
        else
            prepare_or_open(behind->path);
    }
}

void GithubPrDetailsPage::confirm_open_git_page_with_stash(
    const std::filesystem::path& path, const LocalPostAction& post, gui::Window& window, PageContext& cx)
{
    auto weak = cx.weak_entity();
    ui::confirm_dialog::open_confirm_dialog(window, cx,
        ui::confirm_dialog::ConfirmDialog("Stash changes before opening Git page?",
            std::string(
                "Create a stash with tracked and untracked files, then prepare this PR branch in the Git page?"))
            .confirm_label("Stash and open Git page")
            .cancel_label("Cancel")
            .on_confirm([weak, path, post](const gui::ClickEvent*, gui::Window&, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.start_sync_local_branch_to_pr_head(path, true, post, cx);
                });
                return true;
            }));
}

} // namespace workspace::github_pr_details_page
