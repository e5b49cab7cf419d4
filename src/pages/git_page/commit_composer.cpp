// The commit composer at the foot of the Changes sidebar: its alerts, the message input,
// the main button (Commit, Publish branch or Continue) with its menu, and the commit,
// amend and undo operations behind them.

#include "pages/git_page/git_page.h"

#include "git/commit.h"
#include "git/staging.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "ui/status_alert.h"
#include "ui/status_theme_ext.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_definitions.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

bool is_conflicted(const git::status::RepoStatusEntry& entry)
{
    return entry.kind == ChangeKind::Conflicted;
}

gui::Hsla amber(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.1333f, 0.90f, 0.62f, 1) : gui::hsla(0.1278f, 0.90f, 0.42f, 1);
}

gui::Hsla danger(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.0f, 0.75f, 0.58f, 1) : theme.colors.danger;
}

// A menu item's action on the page, after which the page takes the keys back.
kit::MenuAction on_page_then_focus(
    gui::WeakEntity<GitPage> weak, std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    return [weak, f](gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
            f(page, window, cx);
            page.focus_handle().focus(window);
        });
    };
}

} // namespace

// ---- operations ----

void GitPage::commit_changes_inner(gui::Window&, gui::Context<GitPage>& cx)
{
    keep_commit_operation_error_ = false;
    if (rebase_in_progress_) {
        continue_rebase_inner(cx);
        return;
    }
    // A second commit while one runs would commit nothing new (or the same message
    // twice): a double Ctrl+Enter makes one commit.
    if (!selected_repo_ || commit_in_flight_)
        return;
    const std::string typed = commit_input_.read(cx).value();
    if (kit::trim_query(typed).empty() || status_entries_.empty())
        return;
    const bool stage_all_needed = !has_staged_changes_;
    const sentry_context::Data data { { "stage_all_needed", stage_all_needed } };
    const OperationTexts texts { "Commit", "git.commit", "Commit failed" };
    report_operation_started(texts, data);
    commit_in_flight_ = true;
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_,
        [typed, stage_all_needed](const std::string& repo) -> Result<void> {
            if (stage_all_needed)
                TRY(git::status::stage_all(repo));
            return git::commit::commit_changes(repo, typed);
        },
        [texts, data, typed, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.commit_in_flight_ = false;
            if (result)
                page.clear_commit_input_if_unchanged(typed, cx);
            page.report_operation_result(texts, result, data, data, cx);
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::commit_amend_changes(gui::Window&, gui::Context<GitPage>& cx)
{
    if (!selected_repo_ || !head_has_commit_ || commit_in_flight_)
        return;
    const std::string typed = commit_input_.read(cx).value();
    std::optional<std::string> message;
    if (auto trimmed = kit::trim_query(typed); !trimmed.empty())
        message = std::move(trimmed);
    commit_in_flight_ = true;
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_,
        [message](const std::string& repo) {
            return git::commit::amend_commit(
                repo, message ? std::optional<std::string_view>(*message) : std::optional<std::string_view>());
        },
        [typed, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.commit_in_flight_ = false;
            if (result)
                page.clear_commit_input_if_unchanged(typed, cx);
            page.report_operation_result({ "Amend", "", "Amend failed" }, result, {}, {}, cx);
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::undo_last_commit_action(gui::Context<GitPage>& cx)
{
    if (!selected_repo_ || !head_has_parent_ || commit_in_flight_)
        return;
    commit_in_flight_ = true;
    auto editor = open_editor(cx);
    enqueue_operation(
        *selected_repo_, [](const std::string& repo) { return git::commit::undo_last_commit(repo); },
        [editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            page.commit_in_flight_ = false;
            page.report_operation_result({ "Undo last commit", "", "Undo last commit failed" }, result, {}, {}, cx);
            page.reload_status(cx);
            refresh_editor(editor, cx);
        },
        cx);
}

void GitPage::set_commit_input_value(std::string text, gui::Context<GitPage>& cx)
{
    if (!window(cx))
        return;
    commit_input_.update(cx, [&](kit::InputState& input, auto& icx) { input.set_value(std::move(text), icx); });
}

void GitPage::clear_commit_input_if_unchanged(const std::string& committed, gui::Context<GitPage>& cx)
{
    // Text typed while the commit ran is the next message, not this one's leftovers.
    if (commit_input_.read(cx).value() == committed)
        set_commit_input_value("", cx);
}

void GitPage::commit_changes_action(gui::Window& window, gui::Context<GitPage>& cx)
{
    if (commit_input_.read(cx).focus_handle().contains_focused(window))
        commit_changes_inner(window, cx);
}

// ---- the composer ----

bool GitPage::branch_awaits_publishing() const
{
    return selected_repo_ && head_has_commit_ && branch_ && !branch_->has_upstream && branch_->branch != "HEAD";
}

gui::AnyElement GitPage::render_commit_composer(gui::Window& window, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const bool has_conflicts = std::ranges::any_of(status_entries_, is_conflicted);
    const bool detached = branch_ && branch_->branch == "HEAD";
    const bool awaits_publishing = branch_awaits_publishing();

    auto composer = gui::v_flex()
                        .id("git-commit-composer")
                        .flex_none()
                        .p(rems(0.5f))
                        .gap(rems(0.5f))
                        .border_t()
                        .border_color(theme.colors.border);
    if (detached)
        composer.child(ui::status_alert::StatusAlert("commit-detached-head-info",
            ui::status_theme_ext::status_blue(theme), "You are in detached HEAD mode. Commits are not on a branch.")
                           .title("Detached HEAD")
                           .icon("info"));
    if (has_conflicts)
        composer.child(ui::status_alert::StatusAlert(
            "commit-conflicts-warning", amber(theme), "Resolve all conflicts before committing.")
                           .title("Conflicts detected"));
    if (commit_operation_error_)
        composer.child(ui::status_alert::StatusAlert("commit-operation-error", danger(theme), *commit_operation_error_)
                           .title("Operation failed")
                           .icon("circle-x"));
    composer.child(kit::text_input(commit_input_));

    auto weak = cx.weak_entity();
    auto commit_key = shortcuts::resolved_shortcut_keystroke_in(
        app, window, shortcuts::ShortcutId::CommitChanges, shortcuts::kGitContext);
    const std::string message = kit::trim_query(commit_input_.read(app).value());
    kit::Button main = kit::button("commit-button-main").primary().small().full_width();
    if (rebase_in_progress_) {
        main.label("Continue")
            .key_binding(commit_key)
            .disabled(!selected_repo_ || has_conflicts)
            .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(
                    app, [](GitPage& page, gui::Context<GitPage>& cx) { page.continue_rebase_inner(cx); });
            });
    } else if (awaits_publishing && status_entries_.empty()) {
        main.label("Publish branch")
            .disabled(!can_push_ || sync_in_flight_)
            .loading(sync_in_flight_)
            .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(app, [](GitPage& page, gui::Context<GitPage>& cx) { page.push_changes_action(cx); });
            });
    } else {
        main.label("Commit")
            .key_binding(commit_key)
            .disabled(!selected_repo_ || message.empty() || status_entries_.empty() || has_conflicts)
            .loading(commit_in_flight_)
            .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                (void)weak.update(
                    app, [&](GitPage& page, gui::Context<GitPage>& cx) { page.commit_changes_inner(window, cx); });
            });
    }

    const bool repo = selected_repo_.has_value();
    const bool can_amend = repo && head_has_commit_;
    const bool can_undo = repo && head_has_parent_;
    const bool can_push = repo && can_push_;
    const bool can_force_push = repo && can_force_push_;
    const bool menu_disabled = rebase_in_progress_ || !(can_amend || can_undo || can_push || can_force_push);
    auto menu
        = kit::dropdown_menu("commit-menu")
              .anchor(gui::Corner::BottomRight)
              .disabled(menu_disabled)
              .trigger(kit::icon_button("commit-button-menu", "chevron-down").small().outline().disabled(menu_disabled))
              .menu([=](kit::PopupMenu& m, gui::Window&, gui::App&) {
                  m.item(kit::menu_item("Amend")
                             .icon("replace")
                             .disabled(!can_amend)
                             .on_click(on_page_then_focus(
                                 weak, [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                                     page.commit_amend_changes(window, cx);
                                 })));
                  m.item(kit::menu_item("Undo last commit")
                             .icon("undo")
                             .disabled(!can_undo)
                             .on_click(
                                 on_page_then_focus(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                                     page.undo_last_commit_action(cx);
                                 })));
                  m.separator();
                  m.item(kit::menu_item(awaits_publishing ? "Push (Publish branch)" : "Push")
                             .icon("arrow-up")
                             .disabled(!can_push)
                             .on_click(
                                 on_page_then_focus(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                                     page.push_changes_action(cx);
                                 })));
                  m.item(kit::menu_item("Force push (with lease)")
                             .icon("arrow-up")
                             .disabled(!can_force_push)
                             .on_click(
                                 on_page_then_focus(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                                     page.force_push_changes_action(cx);
                                 })));
              });
    return std::move(composer).child(
        gui::h_flex().gap(rems(0.25f)).child(gui::div().flex_1().child(std::move(main))).child(std::move(menu)));
}

} // namespace workspace::git_page
