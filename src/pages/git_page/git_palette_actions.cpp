// What the Git page does with an action chosen in its palette. Checks come first and
// answer in the palette; git operations then queue behind every other operation on the
// repository, the palette closes, and each reports its one outcome when it is done: a
// failure as the page's error notification, and either way a refresh of the page so it
// shows the repository's real state.

#include "editor/editor.h"
#include "git/merge.h"
#include "git/stash.h"
#include "pages/git_page/confirmations.h"
#include "pages/git_page/git_page.h"
#include "pages/git_page/git_palette.h"
#include "workspace/palette/page_palettes.h"

#include <filesystem>

namespace workspace::git_page {

namespace {

using Action = CommandPaletteAction;
using git::branch::BranchRef;
using ui::command_palette::kCommandNotAvailable;

constexpr std::string_view kNoRepository = "No repository selected.";
constexpr std::string_view kNoRebase = "No rebase in progress.";
// The title of a failure of an operation that has no title of its own.
constexpr std::string_view kActionFailed = "Action failed";

// A refusal is the error side of the result, while an empty result is success. The text is copied
// into a string of its own, so the caller's view need not outlive the call.
CommandPaletteResult refuse(std::string_view text)
{
    return std::unexpected(std::string(text));
}

BranchRef branch_ref(const ui::command_palette::CommandPaletteBranch& b)
{
    return { b.name, b.is_remote };
}

using Work = std::function<Result<void>(const std::string& repo)>;
using SuccessStep = std::function<void(GitPage&, gui::Context<GitPage>&)>;

// A rebase step and what was read right after it, on the pool.
struct RebaseOutcome {
    Result<void> result;
    std::optional<std::string> conflicted; // the first conflicted file, after a failure
    std::optional<std::string> stopped_message; // the message of the commit it stopped on
    bool still_rebasing = true; // after a success: false when done or unknown
};

// Runs inside the queued work, directly after the git step, so the extra reads see the repository
// as that step left it. A success fills still_rebasing alone; a failure fills conflicted if a file
// conflicts, and then stopped_message if one can be read.
RebaseOutcome rebase_outcome(const std::string& repo, Result<void> result)
{
    RebaseOutcome out { std::move(result), std::nullopt, std::nullopt, true };
    if (out.result) {
        auto still = git::branch::is_rebase_in_progress(repo);
        // A query that fails gives false, the same as a finished rebase, so the skip handler then
        // treats the history as rewritten.
        out.still_rebasing = still && *still;
        return out;
    }
    out.conflicted = GitPage::first_conflicted_path(repo);
    // The message is looked up only for a stop on conflicts. The first test covers a failed read
    // and the second a read that found no message.
    if (out.conflicted)
        if (auto message = git::branch::current_rebase_commit_message(repo); message && *message)
            out.stopped_message = std::move(**message);
    return out;
}

} // namespace

// One chosen action carried out on the page: `std::visit` picks the overload for the
// action's kind, and the kinds the page does not carry out fall to the shell's global
// handler. Everything goes through the page's public interface.
class GitPaletteActions {
public:
    // The facts are read anew for each chosen action, not taken from when the palette opened. That
    // is what makes the checks below a second test and not a repeat of the first answer.
    GitPaletteActions(GitPage& page, const Action& action, gui::Window& window, gui::Context<GitPage>& cx)
        : page_(page)
        , action_(action)
        , window_(window)
        , cx_(cx)
        , facts_(GitPalette::facts(page, cx))
    {
    }

    // The visitor is this object. An exact overload wins over the template further down, so an
    // action kind added without an overload of its own compiles and goes to the global handler.
    CommandPaletteResult run() { return std::visit(*this, action_.value); }

    // Queues `work` on the selected repository; its outcome is reported by `finish`.
    static CommandPaletteResult queue(
        GitPage& page, std::string title, Work work, SuccessStep on_success, gui::Context<GitPage>& cx)
    {
        // Tested here even though confirm_then has tested it already: after a confirmation this
        // runs on a later frame, when the selection may be empty.
        if (!page.selected_repo())
            return refuse(kNoRepository);
        // work runs on the repository's queue, and the second closure gets its result together
        // with the page. Both closures capture by value, because this function has returned by the
        // time they run.
        page.enqueue_operation(
            *page.selected_repo(), [work](const std::string& repo) { return work(repo); },
            [title, on_success](GitPage& page, Result<void> result, gui::Context<GitPage>& cx) {
                finish(page, result, title, on_success, cx);
            },
            cx);
        return {};
    }
    // The braces pass an empty success step, which finish skips.
    CommandPaletteResult queue(std::string title, Work work) { return queue(page_, std::move(title), work, {}, cx_); }

    // The common end of the queued operations: a success runs the optional step, a failure
    // notifies, and both refresh. A caller that has already dealt with a failure passes a
    // successful result to get the refresh alone.
    static void finish(GitPage& page, const Result<void>& result, const std::string& title,
        const SuccessStep& on_success, gui::Context<GitPage>& cx)
    {
        if (result) {
            // Calling an empty std::function throws, and most operations have no success step.
            if (on_success)
                on_success(page, cx);
        } else {
            // An operation with a title shows the bare error text under it. With an empty title
            // and the error "x", the title becomes "Action failed" and the text "Action failed:
            // x".
            const std::string text = display_text(result.error());
            page.push_git_error_notification_with_id(title.empty() ? std::string(kActionFailed) : title,
                title.empty() ? "Action failed: " + text : text, cx);
        }
        // Comes after the success step or the notification, so the reload also covers what the
        // success step changed.
        GitPalette::refresh(page, cx);
    }

    // ---- git operations, queued ----
    CommandPaletteResult operator()(const Action::SwitchBranch& a)
    {
        // The branch is copied into the closure because the work runs later, when the action that
        // a refers to may no longer exist. The other queued operations copy their arguments for
        // the same reason.
        return queue("Switch branch failed", [branch = branch_ref(a.branch)](const std::string& repo) {
            return git::branch::switch_branch(repo, branch);
        });
    }
    CommandPaletteResult operator()(const Action::CheckoutDetached& a);
    CommandPaletteResult operator()(const Action::CreateBranch& a)
    {
        return queue("Create branch failed", [name = a.name](const std::string& repo) -> Result<void> {
            // TRY returns the error at once, so a branch that could not be created is not switched
            // to. Both steps form one unit of queued work, and no other operation on this queue
            // comes between them.
            TRY(git::branch::create_branch(repo, name));
            return git::branch::switch_branch(repo, { name, false });
        });
    }
    CommandPaletteResult operator()(const Action::CreateBranchFrom& a)
    {
        return queue("Create branch failed",
            [name = a.name, base = branch_ref(a.base)](const std::string& repo) -> Result<void> {
                TRY(git::branch::create_branch_from(repo, name, base));
                // The false marks the new branch as local, whether or not the base it was created
                // from is a remote one.
                return git::branch::switch_branch(repo, { name, false });
            });
    }
    CommandPaletteResult operator()(const Action::DeleteBranch& a)
    {
        // Converted once and used twice: for the text of the confirmation and, copied into the
        // closure, for the deletion itself.
        BranchRef branch = branch_ref(a.branch);
        return confirm_then(delete_branch_confirmation(branch), "Delete branch failed",
            [branch](const std::string& repo) { return git::branch::delete_branch(repo, branch); });
    }
    CommandPaletteResult operator()(const Action::MergeBranch& a);
    CommandPaletteResult operator()(const Action::AbortMerge&);
    CommandPaletteResult operator()(const Action::RebaseBranch& a);
    CommandPaletteResult operator()(const Action::SkipRebase&);
    CommandPaletteResult operator()(const Action::AbortRebase&)
    {
        if (!page_.selected_repo())
            return refuse(kNoRepository);
        // Handed straight to the composer and not sent through queue, so finish does not report on
        // it here.
        page_.composer().abort_rebase(page_, cx_);
        return {};
    }
    CommandPaletteResult operator()(const Action::CherryPick& a)
    {
        return queue("Cherry-pick failed",
            [commits = a.commits](const std::string& repo) { return git::branch::cherry_pick_commits(repo, commits); });
    }
    CommandPaletteResult operator()(const Action::Stash& a)
    {
        return queue("Stash failed", [untracked = a.include_untracked, message = a.message](const std::string& repo) {
            return git::branch::create_stash(repo, untracked, message);
        });
    }
    CommandPaletteResult operator()(const Action::ApplyStash& a)
    {
        return queue("Apply stash failed", [index = static_cast<unsigned>(a.stash.index)](const std::string& repo) {
            return git::branch::apply_stash(repo, index);
        });
    }
    CommandPaletteResult operator()(const Action::PopStash& a)
    {
        return queue("Pop stash failed", [index = static_cast<unsigned>(a.stash.index)](const std::string& repo) {
            return git::branch::pop_stash(repo, index);
        });
    }
    CommandPaletteResult operator()(const Action::DropStash& a)
    {
        const auto index = static_cast<unsigned>(a.stash.index);
        // The message serves the confirmation text alone; git is given just the index.
        return confirm_then(drop_stash_confirmation(index, a.stash.message), "Drop stash failed",
            [index](const std::string& repo) { return git::branch::drop_stash(repo, index); });
    }

    // ---- the page's own operations ----
    CommandPaletteResult operator()(const Action::Commit&)
    {
        // The condition is the one that decided whether the command was offered, now applied to
        // fresh facts. A message cleared since the palette opened is therefore refused here.
        return page_operation(should_show_commit_command(facts_), "Commit command is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().commit(page, cx); });
    }
    CommandPaletteResult operator()(const Action::ContinueRebase&)
    {
        // Mirrors the offer of the continue command: a rebase must be running and no conflict may
        // be left.
        return page_operation(rebase_in_progress() && !page_.status().has_conflicts(),
            "Rebase continue is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().continue_rebase(page, cx); });
    }
    CommandPaletteResult operator()(const Action::Push&)
    {
        // Push and force push share one remote call and differ in the PushKind and in the flag
        // that permits them; a running rebase blocks both.
        return page_operation(!rebase_in_progress() && facts_.can_push, "Push command is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.remote().push(page, PushKind::Push, cx); });
    }
    CommandPaletteResult operator()(const Action::ForcePush&)
    {
        return page_operation(!rebase_in_progress() && facts_.can_force_push,
            "Force push command is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.remote().push(page, PushKind::ForcePush, cx); });
    }
    CommandPaletteResult operator()(const Action::UndoLastCommit&)
    {
        return page_operation(!rebase_in_progress() && facts_.head_has_parent,
            "Undo last commit command is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().undo_last_commit(page, cx); });
    }
    CommandPaletteResult operator()(const Action::Amend&)
    {
        return page_operation(!rebase_in_progress() && facts_.head_has_commit, "Amend command is currently disabled.",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.composer().amend(page, cx); });
    }
    CommandPaletteResult operator()(const Action::Pull&)
    {
        // Pull has no condition beyond a selected repository, so the disabled text stays unused.
        // page_operation has made that check before it calls the closure, which is why the
        // repository can be dereferenced here.
        return page_operation(true, "",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.remote().pull(page, *page.selected_repo(), cx); });
    }
    CommandPaletteResult operator()(const Action::Fetch&)
    {
        return page_operation(true, "",
            [](GitPage& page, gui::Context<GitPage>& cx) { page.remote().fetch(page, *page.selected_repo(), cx); });
    }
    CommandPaletteResult operator()(const Action::StageSelectedFile&);
    CommandPaletteResult operator()(const Action::UnstageSelectedFile&)
    {
        const bool allowed = should_show_unstage_selected_file_command(facts_);
        // selected_entry is known to hold a value only when the check passed, and dereferencing an
        // empty optional is undefined. A refused command gets an empty path that is not used.
        const std::string path = allowed ? facts_.selected_entry->path : std::string();
        return page_operation(allowed, "Unstage file command is currently disabled.",
            [path](GitPage& page, gui::Context<GitPage>& cx) { page.unstage_file_action(path, cx); });
    }
    CommandPaletteResult operator()(const Action::StageAll&);
    CommandPaletteResult operator()(const Action::UnstageAll&)
    {
        return page_operation(true, "", [](GitPage& page, gui::Context<GitPage>& cx) { page.unstage_all_action(cx); });
    }
    CommandPaletteResult operator()(const Action::AcceptAllCurrentConflicts&)
    {
        return accept_all_conflicts(
            editor::Editor::ConflictChoice::Current, "Accept all current conflicts is currently disabled.");
    }
    CommandPaletteResult operator()(const Action::AcceptAllIncomingConflicts&)
    {
        return accept_all_conflicts(
            editor::Editor::ConflictChoice::Incoming, "Accept all incoming conflicts is currently disabled.");
    }
    CommandPaletteResult operator()(const Action::InteractiveRebaseOnto& a)
    {
        // The three interactive kinds differ in the target they build; interactive_rebase makes
        // the checks and queues the read for each of them.
        return interactive_rebase(git::interactive_rebase::OntoBranch { branch_ref(a.branch) });
    }
    CommandPaletteResult operator()(const Action::InteractiveRebaseEditCommits& a)
    {
        return interactive_rebase(git::interactive_rebase::EditBranchCommits { branch_ref(a.branch) });
    }
    CommandPaletteResult operator()(const Action::InteractiveRebaseLastCommits& a)
    {
        return interactive_rebase(git::interactive_rebase::LastCommits { a.count });
    }
    CommandPaletteResult operator()(const Action::CreatePullRequest&);

    // ---- repositories, sidebar and navigation ----
    CommandPaletteResult operator()(const Action::SwitchRepository& a)
    {
        std::error_code ec;
        // The error_code overload does not throw: a folder that was removed or cannot be read
        // gives false. The list comes from stored recent repositories, so such entries can occur,
        // and the current selection is then kept.
        if (!std::filesystem::is_directory(a.repository.path, ec))
            return refuse("Repository not found: " + a.repository.path);
        page_.set_selected_repo(a.repository.path, cx_);
        GitPalette::refresh(page_, cx_);
        return {};
    }
    CommandPaletteResult operator()(const Action::OpenRepository&)
    {
        page_.start_open_repository(cx_);
        GitPalette::refresh(page_, cx_);
        return {};
    }
    CommandPaletteResult operator()(const Action::OpenHistoryInSidebar&)
    {
        return show_sidebar(GitSidebarMode::History);
    }
    CommandPaletteResult operator()(const Action::OpenChangesInSidebar&)
    {
        return show_sidebar(GitSidebarMode::Changes);
    }
    // These two have overloads of their own so that they do not fall to the template below, which
    // would offer them to the global handler.
    CommandPaletteResult operator()(const Action::SwitchToPrBranch&) { return not_on_this_page(); }
    CommandPaletteResult operator()(const Action::ToggleUnchangedFiles&) { return not_on_this_page(); }
    CommandPaletteResult operator()(const Action::SendFeedback&)
    {
        // Without an answer from the global handler this still counts as success and closes the
        // palette. Unlike the template below, it does not reload the page.
        return palette::handle_global_action(action_, window_, cx_).value_or(CommandPaletteResult {});
    }
    // Every other kind is the shell's; the page reloads after it.
    template<typename Other> CommandPaletteResult operator()(const Other&)
    {
        // An empty optional means that the global handler does not know the action; the page is
        // then not reloaded. An answer is passed on as it is, be it success or an error text.
        if (auto answer = palette::handle_global_action(action_, window_, cx_)) {
            GitPalette::refresh(page_, cx_);
            return *answer;
        }
        return refuse(kCommandNotAvailable);
    }

private:
    // Reads the page's status directly. It agrees with facts_.rebase_in_progress as long as the
    // status has not changed since this object was built.
    bool rebase_in_progress() const { return page_.status().rebase_in_progress; }

    // Asks first, once the palette has closed (success closes the top dialog); confirming
    // queues `work` as the palette would have.
    CommandPaletteResult confirm_then(
        Confirmation confirmation, std::string title, Work work, SuccessStep on_success = {})
    {
        // Refused before any dialog is shown, so the user is not asked about something that could
        // not be carried out.
        if (!page_.selected_repo())
            return refuse(kNoRepository);
        // Everything the dialog needs is moved or copied into the closure, since this object is
        // gone by the next frame. The page is held weakly and may have disappeared by then.
        window_.on_next_frame([weak = cx_.weak_entity(), confirmation = std::move(confirmation), title, work,
                                  on_success](gui::Window& window, gui::App& app) {
            auto page = weak.upgrade();
            if (!page)
                return;
            // The result of queue is dropped on purpose: the palette has closed, so there is
            // nowhere left to show a refusal. Without a confirmation nothing is queued.
            open_confirmation(*page, window, app, confirmation,
                [title, work, on_success](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                    (void)queue(page, title, work, on_success, cx);
                });
        });
        // Success here means that the question will be asked, not that the work is done.
        return {};
    }

    // Runs `f` on the page on the next frame, after the palette has closed.
    void after_palette(std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
    {
        // If the page is gone by then, f is not called. f itself must hold copies and not this,
        // because the object does not live until the next frame.
        window_.on_next_frame([weak = cx_.weak_entity(), f](gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
        });
    }

    // An operation of the page itself, started once its check passes; it reports its own
    // outcome.
    CommandPaletteResult page_operation(bool allowed, std::string_view disabled_text, SuccessStep start)
    {
        // A missing repository is reported before a failed check, so with nothing selected the
        // user reads the real cause and not that the command is disabled.
        if (!page_.selected_repo())
            return refuse(kNoRepository);
        if (!allowed)
            return refuse(disabled_text);
        // start is called before this function returns, so a closure passed in may capture this.
        // Whatever start itself defers may not.
        start(page_, cx_);
        return {};
    }

    // Serves both accept-all commands, which differ in the side they choose and in the text of the
    // refusal.
    CommandPaletteResult accept_all_conflicts(editor::Editor::ConflictChoice choice, std::string_view disabled_text)
    {
        // The condition needs a conflicted selected entry and an editable editor with markers
        // left. Once the last marker is resolved by hand, the command is refused.
        if (!should_show_accept_all_conflicts_commands(facts_))
            return refuse(disabled_text);
        page_.diff_area().update(cx_, [&](DiffArea& area, auto&) { area.resolve_all_conflicts(choice, cx_); });
        return {};
    }

    CommandPaletteResult interactive_rebase(git::interactive_rebase::InteractiveRebaseTarget target);

    CommandPaletteResult show_sidebar(GitSidebarMode mode)
    {
        page_.set_sidebar_mode(mode, window_, cx_);
        GitPalette::refresh(page_, cx_);
        return {};
    }

    CommandPaletteResult not_on_this_page()
    {
        // The page reloads although nothing was carried out, and the error then keeps the palette
        // open.
        GitPalette::refresh(page_, cx_);
        return refuse(kCommandNotAvailable);
    }

    // A rebase step that stopped on conflicts: recorded as expected, the stopped commit's
    // message in the composer and the first conflicted file open.
    static void stopped_on_conflicts(GitPage& page, const RebaseOutcome& outcome, std::string_view op,
        std::string_view breadcrumb, sentry_context::Data data, gui::Context<GitPage>& cx);

    // These are references into the call of handle and hold just as long as it does. Work that
    // runs later has to copy its values and reach the page through the argument it is given.
    GitPage& page_;
    const Action& action_;
    gui::Window& window_;
    gui::Context<GitPage>& cx_;
    // The page's state as the palette saw it, read once before acting.
    const PaletteFacts facts_;
};

// outcome.conflicted must hold a value, as it is dereferenced without a test; both callers check
// it first. data is taken by value so that the file can be added without changing the caller's
// copy.
void GitPaletteActions::stopped_on_conflicts(GitPage& page, const RebaseOutcome& outcome, std::string_view op,
    std::string_view breadcrumb, sentry_context::Data data, gui::Context<GitPage>& cx)
{
    data["file"] = display_path(*outcome.conflicted);
    record_git_expected_error(page.telemetry_facts(), op, "conflict", data);
    add_git_breadcrumb(page.telemetry_facts(), breadcrumb, data);
    // With no message to show, the text already in the composer is left alone.
    if (outcome.stopped_message)
        page.composer().set_message(*outcome.stopped_message, cx);
    page.open_file(*outcome.conflicted, RevealConflict::No, cx);
}

CommandPaletteResult GitPaletteActions::operator()(const Action::CheckoutDetached& a)
{
    if (!page_.selected_repo())
        return refuse(kNoRepository);
    if (!should_show_checkout_detached_command(facts_))
        return refuse("Checkout detached is currently disabled.");
    // Placed after both checks, so a refused checkout leaves a pending reload as it is.
    page_.invalidate_pending_reload();
    return queue("Checkout failed",
        [target = a.target](const std::string& repo) { return git::branch::checkout_detached_target(repo, target); });
}

CommandPaletteResult GitPaletteActions::operator()(const Action::MergeBranch& a)
{
    // The page's merge reports conflicts itself (they are no failure); any other failure
    // is this action's.
    page_.merge_branch_action(
        branch_ref(a.branch), RevealConflict::No,
        [](GitPage& page, std::optional<std::string> error, gui::Context<GitPage>& cx) {
            // The page's merge reports an optional text, while finish expects a Result. A text
            // becomes an error and is notified as "Merge failed"; no text becomes a success, which
            // just refreshes.
            finish(page, error ? Result<void>(std::unexpected(Error(*error))) : Result<void>(), "Merge failed", {}, cx);
        },
        cx_);
    return {};
}

CommandPaletteResult GitPaletteActions::operator()(const Action::AbortMerge&)
{
    if (!page_.selected_repo())
        return refuse(kNoRepository);
    // The page's abort asks first; its dialog opens once the palette has closed.
    after_palette(
        [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) { page.abort_merge_action(window, cx); });
    return {};
}

CommandPaletteResult GitPaletteActions::operator()(const Action::RebaseBranch& a)
{
    if (!page_.selected_repo())
        return refuse(kNoRepository);
    const auto& onto = a.onto;
    // Recorded when the rebase is queued, so it can precede the start of the git command if other
    // operations are waiting.
    add_git_breadcrumb(page_.telemetry_facts(), "Rebase started", { { "target_branch", onto.name } });
    // The work returns a RebaseOutcome and not a plain Result, which is why this does not go
    // through queue. The reads that follow the rebase stay in the queued work, and the handler
    // below just decides among success, conflict and failure.
    page_.enqueue_operation(
        *page_.selected_repo(),
        [branch = branch_ref(onto)](
            const std::string& repo) { return rebase_outcome(repo, git::branch::rebase_branch(repo, branch)); },
        [name = onto.name](GitPage& page, RebaseOutcome outcome, gui::Context<GitPage>& cx) {
            // A successful rebase counts as rewritten history without looking at still_rebasing,
            // unlike the skip below.
            if (outcome.result) {
                page.remote().history_rewritten();
                add_git_breadcrumb(page.telemetry_facts(), "Rebase succeeded", { { "target_branch", name } });
                finish(page, outcome.result, "Rebase failed", {}, cx);
                return;
            }
            const std::string text = display_text(outcome.result.error());
            sentry_context::Data data { { "target_branch", name }, { "error", text } };
            if (outcome.conflicted) {
                // Stopping on conflicts is where the user takes over, not a failure.
                stopped_on_conflicts(page, outcome, "git.rebase", "Rebase has conflicts", data, cx);
                // The braces stand for a successful result, so finish shows no error notification
                // and just refreshes, after the conflicted file has been opened.
                finish(page, {}, "Rebase failed", {}, cx);
                return;
            }
            // Reached when the rebase failed and no conflicted file was found. It is recorded as
            // unexpected, and finish then shows the error to the user.
            add_git_breadcrumb(page.telemetry_facts(), "Rebase failed", data);
            record_git_unexpected_error(page.telemetry_facts(), "git.rebase", text, data);
            finish(page, outcome.result, "Rebase failed", {}, cx);
        },
        cx_);
    return {};
}

CommandPaletteResult GitPaletteActions::operator()(const Action::SkipRebase&)
{
    if (!page_.selected_repo())
        return refuse(kNoRepository);
    // The rebase may have ended since the palette was built, for example in a terminal, once the
    // page's status has caught up with that.
    if (!rebase_in_progress())
        return refuse(kNoRebase);
    add_git_breadcrumb(page_.telemetry_facts(), "Skip rebase started");
    page_.enqueue_operation(
        *page_.selected_repo(),
        [](const std::string& repo) { return rebase_outcome(repo, git::branch::skip_rebase(repo)); },
        [](GitPage& page, RebaseOutcome outcome, gui::Context<GitPage>& cx) {
            if (outcome.result) {
                // A skip can succeed while the rebase goes on with later commits, so the remote
                // part is told of rewritten history only when the rebase is no longer running.
                if (!outcome.still_rebasing)
                    page.remote().history_rewritten();
                add_git_breadcrumb(page.telemetry_facts(), "Skip rebase succeeded");
                finish(page, outcome.result, "", {}, cx);
                return;
            }
            const std::string text = display_text(outcome.result.error());
            if (outcome.conflicted) {
                // Skipping one commit can run into conflicts in the next one. The composer then
                // gets the message of the commit now stopped on, if it could be read.
                stopped_on_conflicts(
                    page, outcome, "git.rebase.skip", "Skip rebase blocked by conflicts", { { "error", text } }, cx);
                finish(page, {}, "", {}, cx);
                return;
            }
            add_git_breadcrumb(page.telemetry_facts(), "Skip rebase failed", { { "error", text } });
            record_git_unexpected_error(page.telemetry_facts(), "git.rebase.skip", text, { { "error", text } });
            // The empty title makes finish use the general "Action failed" for both the title and
            // the start of the text.
            finish(page, outcome.result, "", {}, cx);
        },
        cx_);
    return {};
}

CommandPaletteResult GitPaletteActions::operator()(const Action::StageSelectedFile&)
{
    const bool allowed = should_show_stage_selected_file_command(facts_);
    // Taken only from an entry that passed the check, as in the unstage overload.
    const std::string path = allowed ? facts_.selected_entry->path : std::string();
    // A conflicted file whose markers are not all resolved is staged only once the user
    // confirms that its conflicts are resolved.
    const bool ask = allowed && facts_.selected_entry->kind == git::status::ChangeKind::Conflicted
        && (!page_.open_editor(cx_) || facts_.editor_has_unresolved_conflicts);
    // Capturing this works because page_operation calls the closure before it returns. The part
    // that waits for the next frame captures the path alone.
    return page_operation(allowed, "Stage file command is currently disabled.",
        [this, path, ask](GitPage& page, gui::Context<GitPage>& cx) {
            // A conflicted file with no open editor asks, since its markers cannot be looked at.
            // One whose open editor has no unresolved markers is staged directly, as is a file
            // without conflicts.
            if (!ask) {
                page.stage_file_action(path, cx);
                return;
            }
            after_palette([path](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                page.confirm_stage_conflicted_file_action(window, path, cx);
            });
        });
}

CommandPaletteResult GitPaletteActions::operator()(const Action::StageAll&)
{
    // Read before the operation starts and copied into the closure. One conflicted file is enough
    // to ask about the whole set.
    const bool conflicted = page_.status().has_conflicts();
    return page_operation(true, "", [this, conflicted](GitPage& page, gui::Context<GitPage>& cx) {
        if (!conflicted) {
            page.stage_all_action(cx);
            return;
        }
        after_palette([](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
            page.confirm_stage_all_conflicted_action(window, cx);
        });
    });
}

CommandPaletteResult GitPaletteActions::interactive_rebase(git::interactive_rebase::InteractiveRebaseTarget target)
{
    // Both checks are made before queuing and are not repeated when the commits have been read.
    if (!page_.selected_repo())
        return refuse(kNoRepository);
    if (!should_show_interactive_rebase_command(facts_))
        return refuse("Interactive rebase is currently disabled.");
    // The commits are read behind the repository's other operations; the todo view opens
    // once they are, or the page tells why it cannot.
    page_.enqueue_operation(
        *page_.selected_repo(),
        [target](const std::string& repo) { return GitPage::read_interactive_rebase_commits(repo, target); },
        [target](GitPage& page, auto commits, gui::Context<GitPage>& cx) {
            // Reading the commits changes nothing in the repository, so a failure notifies without
            // the refresh that finish would add.
            if (!commits) {
                page.push_git_error_notification_with_id(std::string(kActionFailed), commits.error(), cx);
                return;
            }
            if (gui::Window* window = page.window(cx))
                page.open_interactive_rebase_todo_view_with_commits(target, std::move(*commits), *window, cx);
        },
        cx_);
    return {};
}

CommandPaletteResult GitPaletteActions::operator()(const Action::CreatePullRequest&)
{
    // Both the branch context and an API client are needed, and either one missing gives the same
    // refusal. The context is computed again here, as the one config looked at was used just to
    // decide on the offer.
    auto context = page_.create_pull_request_branch_context(cx_);
    if (!context || !page_.api_client())
        return refuse(kCommandNotAvailable);
    // The client is copied and the context moved into the closure, so the dialog on the next frame
    // shows the branch as it was when the command was chosen.
    after_palette(
        [client = *page_.api_client(), context = std::move(*context)](GitPage& page, gui::Window& window,
            gui::Context<GitPage>& cx) { page.open_create_pull_request_dialog(client, context, window, cx); });
    return {};
}

CommandPaletteResult GitPalette::handle(
    GitPage& page, const CommandPaletteAction& action, gui::Window& window, gui::Context<GitPage>& cx)
{
    // The object is a temporary that lives until run has returned, which is the limit for its
    // references and for facts_.
    return GitPaletteActions(page, action, window, cx).run();
}

} // namespace workspace::git_page
