#pragma once

// The commit composer at the foot of the Changes sidebar: the message input, the alerts
// above it, the main button (Commit, Publish branch or Continue) with its menu, and the
// operations behind them (commit, amend, undo the last commit, continue and abort a
// rebase). It keeps its own state (the message, the commit in flight, the failure text it
// shows) and reaches the page only through the page's public interface: the selected
// repository and its status, queueing an operation, reporting its outcome, opening a file.
// UI thread only.

#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"
#include "kit/text_input.h"

#include <optional>
#include <string>

namespace workspace::git_page {

class GitPage;
struct RepoStatus;

// Whether a failure text outlives the next status snapshot.
enum class KeepError : std::uint8_t { UntilSnapshot, UntilNextRebaseOrCommit };

class CommitComposer {
public:
    CommitComposer(gui::Entity<kit::InputState> input, gui::WindowId window_id)
        : input_(std::move(input))
        , window_id_(window_id)
    {
    }

    const gui::Entity<kit::InputState>& input() const { return input_; }
    std::string message(gui::App& app) const { return input_.read(app).value(); }
    // Replaces the message (nothing once the window is gone).
    void set_message(std::string text, gui::App& app);
    // Empties the message if it still holds `committed`: text typed while an operation ran
    // is the next message, not this one's leftovers.
    void clear_message_if_unchanged(const std::string& committed, gui::App& app);

    bool commit_in_flight() const { return commit_in_flight_; }
    const std::optional<std::string>& error() const { return error_; }
    void show_error(std::string text, KeepError keep);
    void clear_error() { error_.reset(); }
    // Forgets the failure text and that it was to be kept (a new repository, a new rebase).
    void forget_error();

    // Commits the message, staging everything first when nothing is staged; continues the
    // rebase instead while one is in progress. Ignored without a repository, message or
    // changes, and while a commit, amend or undo runs.
    void commit(GitPage& page, gui::Context<GitPage>& cx);
    // The CommitChanges action: commits only while the message input has the focus.
    void commit_if_focused(GitPage& page, gui::Window& window, gui::Context<GitPage>& cx);
    // Rewrites the last commit with the index (and the message when one is typed).
    void amend(GitPage& page, gui::Context<GitPage>& cx);
    // Moves HEAD back to its parent; the undone changes stay staged.
    void undo_last_commit(GitPage& page, gui::Context<GitPage>& cx);
    // Commits the resolved step of the rebase in progress and goes on; with conflicts left
    // it only says so here.
    void continue_rebase(GitPage& page, gui::Context<GitPage>& cx);
    // Aborts the rebase in progress; the message goes when it still holds the text of the start.
    void abort_rebase(GitPage& page, gui::Context<GitPage>& cx);

    // A new snapshot was applied: during a rebase the stopped commit's message fills the
    // input, and once no rebase is in progress its leftovers and failure text go.
    void follow_status(bool rebase_was_in_progress, const RepoStatus& status,
        const std::optional<std::string>& rebase_commit_message, gui::App& app);

    gui::AnyElement render(const GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) const;

private:
    gui::Entity<kit::InputState> input_;
    gui::WindowId window_id_;
    bool commit_in_flight_ = false;
    std::optional<std::string> error_;
    // A failed interactive rebase leaves no rebase state behind, so the status snapshot
    // would clear its text at once; it stays until the user's next rebase or commit.
    bool keep_error_ = false;
};

} // namespace workspace::git_page
