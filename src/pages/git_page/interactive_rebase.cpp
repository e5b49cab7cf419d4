// Interactive rebase from the Git page: the todo view in the editor area, the rebase
// queued like every operation with the user's todo, and aborting a stopped rebase. A
// stop on conflicts is where the user takes over (the file opens, the composer holds
// the stopped commit's message); only a failure that leaves no rebase behind is an error.

#include "git/merge.h"
#include "gui/div.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "pages/git_page/git_page.h"

namespace workspace::git_page {

namespace ir = git::interactive_rebase;
using interactive_rebase_todo_view::InteractiveRebaseTodoView;

namespace {

constexpr std::string_view kDisabled = "Interactive rebase is currently disabled.";
// Also the answer the submit callback gives when the page no longer exists.
constexpr std::string_view kNoRepository = "No repository selected.";

// Facts gathered by the queued work and handed to the page callback. The fields are judged
// together: a failed result with a rebase in progress or a conflicted path counts as a stop, not
// as an error.
struct RebaseOutcome {
    Result<void> result;
    bool in_progress = false;
    std::optional<std::string> conflicted;
    std::optional<std::string> message;
};

} // namespace

// Returns the reason a rebase may not start, or nullopt when it may. It reads the page's last
// status snapshot rather than asking git, so the answer is as old as that snapshot.
std::optional<std::string> GitPage::interactive_rebase_refusal() const
{
    if (!selected_repo_)
        return std::string(kNoRepository);
    // Any one of these is enough; a single untracked file already makes the entries non-empty and
    // refuses the rebase.
    if (status_.rebase_in_progress || status_.merge_in_progress || !status_.head_has_commit || !status_.entries.empty()
        || status_.detached())
        return std::string(kDisabled);
    return std::nullopt;
}

// Uses only its arguments, no page state. A git failure and an empty listing both come back as
// display text, so a caller that gets a value has at least one commit.
std::expected<std::vector<ir::InteractiveRebaseCommit>, std::string> GitPage::read_interactive_rebase_commits(
    const std::string& repo, const ir::InteractiveRebaseTarget& target)
{
    auto commits = ir::list_interactive_rebase_commits(repo, target);
    if (!commits)
        return std::unexpected("Action failed: " + display_text(commits.error()));
    if (commits->empty())
        return std::unexpected(std::string("No commits available for interactive rebase."));
    return std::move(*commits);
}

void GitPage::open_interactive_rebase_todo_view_with_commits(ir::InteractiveRebaseTarget target,
    std::vector<ir::InteractiveRebaseCommit> commits, gui::Window& window, gui::Context<GitPage>& cx)
{
    // Checked again because the status can change between asking for the commits and having them.
    if (interactive_rebase_refusal()) {
        composer_.show_error(std::string(kDisabled), KeepError::UntilSnapshot);
        cx.notify();
        return;
    }
    // The page holds the view and the view holds these callbacks, so a strong handle here would
    // tie them into an ownership cycle.
    auto weak = cx.weak_entity();
    auto on_submit = [weak](const ir::InteractiveRebaseTarget& target, std::vector<ir::InteractiveRebaseTodoEntry> todo,
                         gui::Window& window, gui::App& app) -> std::optional<std::string> {
        std::optional<std::string> refusal = std::string(kNoRepository);
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
            // Closes the view only once the rebase is queued. After a refusal it stays open with
            // the user's rows.
            refusal = page.start_interactive_rebase_action(target, std::move(todo), window, cx);
            if (!refusal)
                page.close_interactive_rebase_todo_view(window, cx);
        });
        return refusal;
    };
    auto on_cancel = [weak](gui::Window& window, gui::App& app) {
        (void)weak.update(app,
            [&](GitPage& page, gui::Context<GitPage>& cx) { page.close_interactive_rebase_todo_view(window, cx); });
    };
    gui::App& app = cx;
    todo_view_ = InteractiveRebaseTodoView::create(
        std::move(target), std::move(commits), std::move(on_submit), std::move(on_cancel), window, app);
    // The lambda holds its own handle to the view, so closing the page's view before that frame
    // leaves nothing dangling. A first row is selected only if none is.
    window.on_next_frame([view = *todo_view_](gui::Window& window, gui::App& app) {
        const auto& state = view.read(app);
        if (!state.rows().empty() && !state.selected_row())
            (void)view.update(
                app, [&](InteractiveRebaseTodoView& v, auto& vcx) { v.on_rows_list_select(0, window, vcx); });
        view.read(app).focus_rows(window, app);
    });
    cx.notify();
}

void GitPage::close_interactive_rebase_todo_view(gui::Window& window, gui::Context<GitPage>& cx)
{
    todo_view_.reset();
    focus_editor_or_page(window, cx);
    window.on_next_frame([weak = cx.weak_entity()](gui::Window& window, gui::App& app) {
        (void)weak.update(
            app, [&](GitPage& page, gui::Context<GitPage>& cx) { page.focus_editor_or_page(window, cx); });
    });
    cx.notify();
}

// A returned text means nothing was queued; nullopt means only that the rebase was queued. What
// happens afterwards reaches the user through the callback below.
std::optional<std::string> GitPage::start_interactive_rebase_action(const ir::InteractiveRebaseTarget& target,
    std::vector<ir::InteractiveRebaseTodoEntry> todo, gui::Window&, gui::Context<GitPage>& cx)
{
    if (auto refusal = interactive_rebase_refusal())
        return refusal;
    // Lets go of an error held until the next rebase or commit, since this is that rebase.
    composer_.forget_error();
    auto editor = open_editor(cx);
    // Remembered so that success clears the message only if it still equals this text; anything
    // typed while the rebase runs survives.
    const std::string typed = composer_.message(cx);
    enqueue_operation(
        *selected_repo_,
        [target, todo = std::move(todo)](const std::string& repo) {
            RebaseOutcome out { ir::start_interactive_rebase(repo, target, todo) };
            // Read after the rebase returns, within the same queued operation. If git cannot tell,
            // this counts as no rebase in progress.
            out.in_progress = git::branch::is_rebase_in_progress(repo).value_or(false);
            out.conflicted = first_conflicted_path(repo);
            // Only a stopped rebase has a message to hand over. With "second edit" moved before
            // "first edit", a conflict in c.txt yields that path and the message "second edit".
            if (out.in_progress)
                if (auto message = git::branch::current_rebase_commit_message(repo))
                    out.message = std::move(*message);
            return out;
        },
        [editor, typed](GitPage& page, RebaseOutcome outcome, gui::Context<GitPage>& cx) {
            std::optional<std::string> failure;
            if (!outcome.result && !outcome.in_progress && !outcome.conflicted) {
                const std::string text = display_text(outcome.result.error());
                failure = "Interactive rebase failed: " + text;
                record_git_unexpected_error(
                    page.telemetry_facts(), "git.interactive_rebase", text, { { "error", text } });
            }
            // Only a rebase that ran to its end counts as rewritten history; a stop leaves the
            // composer's text for the stopped commit's message.
            if (outcome.result && !outcome.in_progress) {
                page.remote().history_rewritten();
                page.composer().clear_error();
                page.composer().clear_message_if_unchanged(typed, cx);
            }
            page.reload_status(cx);
            page.refresh_branches(cx);
            if (outcome.conflicted)
                page.open_file(*outcome.conflicted, RevealConflict::No, cx);
            if (outcome.message)
                page.composer().set_message(*outcome.message, cx);
            // Held past status snapshots, because the reload requested above would otherwise wipe
            // the error soon after it appears.
            if (failure)
                page.composer().show_error(std::move(*failure), KeepError::UntilNextRebaseOrCommit);
            // The editor was captured before the rebase started, and its file may since have been
            // rewritten on disk.
            refresh_editor(editor, cx);
            cx.notify();
        },
        cx);
    return std::nullopt;
}

gui::AnyElement GitPage::render_todo_view_area(gui::Window&, gui::Context<GitPage>& cx)
{
    const auto& theme = kit::Theme::of(cx);
    return gui::v_flex()
        .id("git-interactive-rebase-area")
        .size_full()
        .child(gui::h_flex()
                   .id("git-interactive-rebase-header")
                   .w_full()
                   .min_h(gui::px(40))
                   .flex_none()
                   .p_x(gui::rems(0.75f))
                   .gap(gui::rems(0.5f))
                   .items_center()
                   .border_b()
                   .border_color(theme.colors.border)
                   .child(kit::Icon("git-branch").size(gui::rems(1)).color(theme.colors.muted_foreground))
                   .child(gui::div()
                              .text_size(gui::rems(0.875f))
                              .font_weight(gui::FontWeight::Medium)
                              .child("Interactive rebase")))
        .child(gui::div().flex_1().min_h(gui::px(0)).child(gui::view(*todo_view_)));
}

} // namespace workspace::git_page
