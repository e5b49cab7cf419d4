// The Git page's branch dropdown: the background refresh of its entries (only the latest
// refresh for the selected repository is applied) and switching to the chosen branch.

#include "pages/git_page/git_page.h"

#include "kit/root.h"
#include "ui/dropdown_select.h"

namespace workspace::git_page {
namespace {

// A switch failure replaces an earlier one still shown, but not the page's other errors.
constexpr std::string_view kBranchSwitchNotificationId = "git-branch-switch-error";

} // namespace

void GitPage::refresh_branches(gui::Context<GitPage>& cx)
{
    if (!selected_repo_) {
        branches_loading_ = false;
        branch_items_.clear();
        branch_listing_.reset();
        cx.notify();
        return;
    }
    std::filesystem::path repo = *selected_repo_;
    branches_loading_ = true;
    const std::uint64_t generation = ++branches_generation_;
    branch_task_ = gui::spawn_blocking([repo] {
        return read_branch_refresh(repo);
    }).then(cx.weak_entity(), [repo, generation](GitPage& page, BranchRefreshResult result, gui::Context<GitPage>& cx) {
        page.apply_branch_refresh(repo, generation, std::move(result), cx);
    });
}

void GitPage::apply_branch_refresh(
    std::filesystem::path repo, std::uint64_t generation, BranchRefreshResult result, gui::Context<GitPage>& cx)
{
    // `branches_loading` belongs to the refresh that made this one stale.
    if (!should_apply_status_refresh(selected_repo_, repo, branches_generation_, generation))
        return;
    branches_loading_ = false;
    branch_task_ = {};
    // A failed listing keeps the entries shown.
    if (result.branches) {
        branch_listing_ = BranchListing { *result.branches, result.status };
        branch_items_ = branch_select_items_for(std::move(result));
    }
    cx.notify();
}

void GitPage::clear_branch_select(gui::Context<GitPage>& cx)
{
    branch_items_.clear();
    branch_listing_.reset();
    cx.notify();
}

void GitPage::handle_branch_select_confirm(
    git::branch::BranchRef branch, gui::Window& window, gui::Context<GitPage>& cx)
{
    if (!selected_repo_)
        return;
    std::filesystem::path repo = *selected_repo_;
    focus_handle_.focus(window);
    if (!branch.is_remote && branch.name == kDetachedHeadBranch)
        return;
    // A status read started before the switch would show the old branch.
    ++reload_generation_;
    // Queued behind the repository's other git operations; it always reports its outcome.
    enqueue_operation(
        repo, [branch](const std::string& path) { return git::branch::switch_branch(path, branch); },
        [name = branch.name, editor = open_editor(cx)](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.apply_branch_switch(name, editor, std::move(result), cx);
        },
        cx);
}

void GitPage::apply_branch_switch(std::string branch, std::optional<gui::Entity<editor::Editor>> editor,
    Result<void> result, gui::Context<GitPage>& cx)
{
    if (result) {
        reload_status(cx);
        refresh_branches(cx);
        refresh_editor(editor, cx);
        return;
    }
    if (gui::Window* w = window(cx))
        kit::push_notification(*w, cx,
            kit::Notification {
                .type = kit::NotificationType::Error,
                .title = "Failed to switch to " + branch,
                .message = display_text(result.error()),
                .identity = std::string(kBranchSwitchNotificationId),
            });
    // The switch made a reload still in flight stale; without a new one the page would
    // count as refreshing until the next reload.
    if (status_refreshing_)
        reload_status(cx);
}

gui::AnyElement GitPage::render_branch_select(gui::Window&, gui::Context<GitPage>& cx)
{
    auto weak = cx.weak_entity();
    auto config = ui::dropdown_select::git_header_branch_select<BranchSelectItem>()
                      .with_options(branch_items_)
                      .with_disabled(!selected_repo_)
                      .with_on_change([weak](git::branch::BranchRef branch, gui::Window& window, gui::App& app) {
                          auto page = weak.upgrade();
                          if (!page)
                              return;
                          page->update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                              page.handle_branch_select_confirm(std::move(branch), window, cx);
                          });
                          // The dropdown holds the page's shortcuts off while it has the
                          // focus; take it back now and once more after it has closed.
                          gui::FocusHandle focus = page->read(app).focus_handle();
                          focus.focus(window);
                          window.on_next_frame([focus](gui::Window& window, gui::App&) { focus.focus(window); });
                      });
    return gui::h_flex()
        .h_full()
        .min_w(gui::px(0))
        .items_center()
        .key_context("GitBranchSelect")
        .child(ui::dropdown_select::DropdownSelect(std::move(config)));
}

} // namespace workspace::git_page
