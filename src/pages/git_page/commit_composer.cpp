// The commit composer: its message, the commit, amend and undo operations, and drawing it.

#include "pages/git_page/commit_composer.h"

#include "pages/git_page/git_page.h"

#include "git/commit.h"
#include "git/staging.h"
#include "git/status.h"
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

// The conflict alert's colour: nearly the same hue for both themes, but with lightness 0.62 on
// dark and 0.42 on light.
gui::Hsla amber(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.1333f, 0.90f, 0.62f, 1) : gui::hsla(0.1278f, 0.90f, 0.42f, 1);
}

// Only dark themes get the fixed red. Light ones use the theme's own danger colour, so changing
// that colour shows here in light mode only.
gui::Hsla danger(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.0f, 0.75f, 0.58f, 1) : theme.colors.danger;
}

using PageStep = std::function<void(GitPage&, gui::Context<GitPage>&)>;

// Holds the page weakly, so a button's handler does not keep the page alive. The update's result
// is dropped on purpose: a click that comes after the page is gone does nothing.
kit::ClickHandler click_on_page(gui::WeakEntity<GitPage> weak, PageStep f)
{
    return [weak, f](const gui::ClickEvent&, gui::Window&, gui::App& app) { (void)weak.update(app, f); };
}

// A menu item's action on the page, after which the page takes the keys back.
kit::MenuAction on_page_then_focus(gui::WeakEntity<GitPage> weak, PageStep f)
{
    return [weak, f](gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
            // The step only queues its work, so the focus moves to the page while the operation
            // may still be running. Both happen in one update of the page.
            f(page, cx);
            page.focus_handle().focus(window);
        });
    };
}

} // namespace

// ---- the message and the failure text ----

void CommitComposer::set_message(std::string text, gui::App& app)
{
    // A queued commit or amend can finish after its window has closed, and its callback still
    // comes through here to empty the message.
    if (!app.window(window_id_))
        return;
    input_.update(app, [&](kit::InputState& input, auto& icx) { input.set_value(std::move(text), icx); });
}

void CommitComposer::clear_message_if_unchanged(const std::string& committed, gui::App& app)
{
    // Compares the exact text, so callers must pass the message as it was read at the start. If "
    // reworded \n" was typed and a trimmed "reworded" passed, the two would differ and the input
    // would keep the old text.
    if (message(app) == committed)
        set_message("", app);
}

void CommitComposer::show_error(std::string text, KeepError keep)
{
    error_ = std::move(text);
    // Set anew by each call: an UntilSnapshot text that replaces a kept one also ends the keeping,
    // and follow_status may then clear it.
    keep_error_ = keep == KeepError::UntilNextRebaseOrCommit;
}

void CommitComposer::forget_error()
{
    error_.reset();
    // clear_error() leaves this flag as it is; here it goes too, so that the next snapshot handles
    // a later text by its own rule.
    keep_error_ = false;
}

void CommitComposer::follow_status(bool rebase_was_in_progress, const RepoStatus& status,
    const std::optional<std::string>& rebase_commit_message, gui::App& app)
{
    // A rebase in progress without a commit message enters neither branch: the input and the
    // failure text both stay as they are.
    if (status.rebase_in_progress && rebase_commit_message) {
        std::string message = kit::trim_query(*rebase_commit_message);
        // Snapshots can repeat the same message, so an equal text is not written again, and an
        // empty one never wipes the input.
        if (!message.empty() && message != this->message(app))
            input_.update(app, [&](kit::InputState& input, auto& icx) { input.set_value(message, icx); });
    } else if (!status.rebase_in_progress) {
        if (!keep_error_)
            error_.reset();
        // Empties the input only at the change from rebasing to not rebasing. With false on both
        // sides, the ordinary case, a snapshot must leave alone the message the user is typing.
        if (rebase_was_in_progress && !kit::trim_query(message(app)).empty())
            input_.update(app, [](kit::InputState& input, auto& icx) { input.set_value("", icx); });
    }
}

// ---- operations ----

void CommitComposer::commit(GitPage& page, gui::Context<GitPage>& cx)
{
    // Reset before any early return, so even a commit that is then ignored ends the keeping. The
    // text itself stays visible until the next snapshot outside a rebase clears it.
    keep_error_ = false;
    const RepoStatus& status = page.status();
    // Comes before the checks below, so their demands for a message, for changes and for no
    // running commit are not applied to a rebase step.
    if (status.rebase_in_progress) {
        continue_rebase(page, cx);
        return;
    }
    // A second commit while one runs would commit nothing new (or the same message
    // twice): a double Ctrl+Enter makes one commit.
    if (!page.selected_repo() || commit_in_flight_)
        return;
    // This copy has two uses: the queued work commits it while the input may already hold the next
    // message, and the callback compares it with the input. Trimming serves only the test for
    // emptiness, where "  \n" counts as no message.
    const std::string typed = message(cx);
    if (kit::trim_query(typed).empty() || status.entries.empty())
        return;
    // The button's rule holds for every way to commit (key, palette): never while there
    // are conflicts, or "stage everything first" would commit their markers.
    if (status.has_conflicts())
        return;
    // Decided once, from the snapshot at the start. With a.txt staged and b.txt only modified it
    // is false, and just a.txt is committed; with neither staged it is true, and both are.
    const bool stage_all_needed = !status.has_staged_changes;
    const sentry_context::Data data { { "stage_all_needed", stage_all_needed } };
    const OperationTexts texts { "Commit", "git.commit", "Commit failed" };
    page.report_operation_started(texts, data);
    // Shared by commit, amend and undo, so that one at a time runs. It is set before queueing and
    // cleared in the callback on success and failure alike; a path that skipped the clearing would
    // block all three.
    commit_in_flight_ = true;
    // Taken now and carried to the callback, so the refresh applies to the editor that was open
    // when the commit started.
    auto editor = page.open_editor(cx);
    page.enqueue_operation(
        *page.selected_repo(),
        [typed, stage_all_needed](const std::string& repo) -> Result<void> {
            // The snapshot may be a poll old: look again right before staging everything.
            if (stage_all_needed) {
                // TRY leaves the work with the error when the listing fails, so nothing is staged
                // or committed on an unknown state.
                const auto entries = TRY(git::status::list_repo_status(repo));
                // Staging a conflicted file tells git that it is resolved, so this check has to
                // come before stage_all. Its failure reaches the user like any other failed
                // commit.
                if (std::ranges::any_of(
                        entries, [](const auto& entry) { return entry.kind == git::status::ChangeKind::Conflicted; }))
                    return platform::fail("Resolve all conflicts before committing.");
            }
            if (stage_all_needed)
                TRY(git::status::stage_all(repo));
            // Nothing here unstages again when the commit fails after stage_all, so the changes
            // can be left staged.
            return git::commit::commit_changes(repo, typed);
        },
        [texts, data, typed, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            // The callback is given the page afresh and finds the composer through it, so no
            // pointer to either is held while the work is queued.
            CommitComposer& composer = page.composer();
            composer.commit_in_flight_ = false;
            if (result)
                composer.clear_message_if_unchanged(typed, cx);
            page.report_operation_result(texts, result, data, data, cx);
            // Reloaded on failure too, since the work may have staged files before it failed.
            page.reload_status(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

void CommitComposer::commit_if_focused(GitPage& page, gui::Window& window, gui::Context<GitPage>& cx)
{
    if (input_.read(cx).focus_handle().contains_focused(window))
        commit(page, cx);
}

void CommitComposer::amend(GitPage& page, gui::Context<GitPage>& cx)
{
    // Asks for neither a message nor changes: amending with a new message alone, or with staged
    // files alone, is allowed. An unborn branch has no commit to rewrite.
    if (!page.selected_repo() || !page.status().head_has_commit || commit_in_flight_)
        return;
    const std::string typed = message(cx);
    std::optional<std::string> message;
    // Blank text leaves `message` unset, and the commit then keeps the message it has. `typed`
    // stays untrimmed for the comparison in the callback.
    if (auto trimmed = kit::trim_query(typed); !trimmed.empty())
        message = std::move(trimmed);
    commit_in_flight_ = true;
    auto editor = page.open_editor(cx);
    page.enqueue_operation(
        *page.selected_repo(),
        [message](const std::string& repo) {
            // The view points into the string the closure owns, which outlives this call. A view
            // captured from the local variable would dangle once amend() returned.
            return git::commit::amend_commit(
                repo, message ? std::optional<std::string_view>(*message) : std::optional<std::string_view>());
        },
        [typed, editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            CommitComposer& composer = page.composer();
            composer.commit_in_flight_ = false;
            if (result)
                composer.clear_message_if_unchanged(typed, cx);
            page.report_operation_result({ "Amend", "", "Amend failed" }, result, {}, {}, cx);
            page.reload_status(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

void CommitComposer::undo_last_commit(GitPage& page, gui::Context<GitPage>& cx)
{
    // Undoing moves HEAD to its parent, so a root commit, which has none, cannot be undone.
    if (!page.selected_repo() || !page.status().head_has_parent || commit_in_flight_)
        return;
    commit_in_flight_ = true;
    auto editor = page.open_editor(cx);
    page.enqueue_operation(
        *page.selected_repo(), [](const std::string& repo) { return git::commit::undo_last_commit(repo); },
        [editor](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
            // The message is left alone here, so a draft typed before the undo is still there
            // after it.
            page.composer().commit_in_flight_ = false;
            page.report_operation_result({ "Undo last commit", "", "Undo last commit failed" }, result, {}, {}, cx);
            page.reload_status(cx);
            GitPage::refresh_editor(editor, cx);
        },
        cx);
}

// ---- the composer ----

gui::AnyElement CommitComposer::render(const GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const RepoStatus& status = page.status();
    const RemoteOperations& remote = page.remote();
    const bool has_conflicts = status.has_conflicts();
    const bool detached = status.detached();
    const bool awaits_publishing = page.branch_awaits_publishing();

    auto composer = gui::v_flex()
                        .id("git-commit-composer")
                        .flex_none()
                        .p(rems(0.5f))
                        .gap(rems(0.5f))
                        .border_t()
                        .border_color(theme.colors.border);
    // The three alerts are independent and can show together, in this order: detached HEAD,
    // conflicts, last failure.
    if (detached)
        composer.child(ui::status_alert::StatusAlert("commit-detached-head-info",
            ui::status_theme_ext::status_blue(theme), "You are in detached HEAD mode. Commits are not on a branch.")
                           .title("Detached HEAD")
                           .icon("info"));
    if (has_conflicts)
        composer.child(ui::status_alert::StatusAlert(
            "commit-conflicts-warning", amber(theme), "Resolve all conflicts before committing.")
                           .title("Conflicts detected"));
    if (error_)
        composer.child(ui::status_alert::StatusAlert("commit-operation-error", danger(theme), *error_)
                           .title("Operation failed")
                           .icon("circle-x"));
    composer.child(kit::text_input(input_));

    auto weak = cx.weak_entity();
    auto commit_key = shortcuts::resolved_shortcut_keystroke_in(
        app, window, shortcuts::ShortcutId::CommitChanges, shortcuts::kGitContext);
    // Trimmed as in commit(), so text of nothing but whitespace disables the button just as
    // commit() would ignore it.
    const std::string message = kit::trim_query(this->message(app));
    const bool repo = page.selected_repo().has_value();
    kit::Button main = kit::button("commit-button-main").primary().small().full_width();
    // The order decides: a rebase comes first, then publishing, and only with no changes listed.
    // An unpublished branch with one untracked file shows Commit; once the tree is clean it shows
    // Publish branch.
    if (status.rebase_in_progress) {
        main.label("Continue")
            .key_binding(commit_key)
            .disabled(!repo || has_conflicts)
            .on_click(click_on_page(
                weak, [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().continue_rebase(page, cx); }));
    } else if (awaits_publishing && status.entries.empty()) {
        main.label("Publish branch")
            .disabled(!status.push.can_push || remote.sync_in_flight())
            .loading(remote.sync_in_flight())
            .on_click(click_on_page(
                weak, [](GitPage& page, gui::Context<GitPage>& cx) { page.remote().push(page, PushKind::Push, cx); }));
    } else {
        // These conditions repeat the early returns in commit(), which the shortcut reaches
        // without the button. A change to one belongs in the other.
        main.label("Commit")
            .key_binding(commit_key)
            .disabled(!repo || message.empty() || status.entries.empty() || has_conflicts)
            .loading(commit_in_flight_)
            .on_click(click_on_page(
                weak, [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().commit(page, cx); }));
    }

    const bool can_amend = repo && status.head_has_commit;
    const bool can_undo = repo && status.head_has_parent;
    const bool can_push = repo && status.push.can_push;
    const bool can_force_push = repo && status.push.can_force_push;
    // One possible action is enough to open the menu, whose items are then disabled one by one.
    // During a rebase the whole menu is off.
    const bool menu_disabled = status.rebase_in_progress || !(can_amend || can_undo || can_push || can_force_push);
    auto menu
        = kit::dropdown_menu("commit-menu")
              .anchor(gui::Corner::BottomRight)
              .disabled(menu_disabled)
              .trigger(kit::icon_button("commit-button-menu", "chevron-down").small().outline().disabled(menu_disabled))
              .menu([=](kit::PopupMenu& m, gui::Window&, gui::App&) {
                  // The closure holds copies of the flags from this drawing, so the items show
                  // that snapshot, while amend() and undo_last_commit() check the page's current
                  // status again on a click. The tests address items by position, Amend being 0,
                  // so a new item shifts the ids after it.
                  m.item(kit::menu_item("Amend")
                             .icon("replace")
                             .disabled(!can_amend)
                             .on_click(on_page_then_focus(weak,
                                 [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().amend(page, cx); })));
                  m.item(kit::menu_item("Undo last commit")
                             .icon("undo")
                             .disabled(!can_undo)
                             .on_click(on_page_then_focus(weak, [](GitPage& page, gui::Context<GitPage>& cx) {
                                 page.composer().undo_last_commit(page, cx);
                             })));
                  m.separator();
                  // Only the label differs between publishing and pushing; both run the same
                  // PushKind::Push.
                  m.item(kit::menu_item(awaits_publishing ? "Push (Publish branch)" : "Push")
                             .icon("arrow-up")
                             .disabled(!can_push)
                             .on_click(on_page_then_focus(weak, [](GitPage& page, gui::Context<GitPage>& cx) {
                                 page.remote().push(page, PushKind::Push, cx);
                             })));
                  m.item(kit::menu_item("Force push (with lease)")
                             .icon("arrow-up")
                             .disabled(!can_force_push)
                             .on_click(on_page_then_focus(weak, [](GitPage& page, gui::Context<GitPage>& cx) {
                                 page.remote().push(page, PushKind::ForcePush, cx);
                             })));
              });
    // The main button's wrapper takes the width that the menu button leaves over.
    return std::move(composer).child(
        gui::h_flex().gap(rems(0.25f)).child(gui::div().flex_1().child(std::move(main))).child(std::move(menu)));
}

} // namespace workspace::git_page
