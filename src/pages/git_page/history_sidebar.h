#pragma once

// The Git page's history sidebar: the commits of the selected repository as a tree, each
// commit expandable into the files it changed. A commit's files are read in the
// background the first time it is expanded and kept while the commit is in the history;
// choosing a file shows it as of that commit in the diff area.
//
// Tree rows are named by element ids: "history-commit:<id>", "history-file:<id>:<n>"
// (the n-th changed file), "history-hint:<id>" ("Load files...") and
// "history-loading:<id>" / "history-empty:<id>" (messages).

#include "git/history.h"
#include "gui/app.h"
#include "gui/subscription.h"
#include "gui/task.h"
#include "kit/tree.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace workspace::git_page {

// One changed file of a commit as its row shows it.
struct HistoryCommitFileRow {
    // The path as one line of text; "old -> new" for a rename or a copy.
    std::string label;
    std::string path; // exact bytes
    git::history::CommitChangeStatus status = git::history::CommitChangeStatus::Modified;

    static HistoryCommitFileRow from_commit_file(const git::history::CommitChangedFile& file);
    bool operator==(const HistoryCommitFileRow&) const = default;
};

// "A", "M", "D", "R" (renamed and copied), "T", "U".
std::string_view history_status_letter(git::history::CommitChangeStatus status);

// What a tree row stands for.
struct HistoryRow {
    enum class Kind : std::uint8_t { Commit, File, Hint, Message };
    Kind kind = Kind::Commit;
    std::string commit_id;
    // The commit's position in the history (Kind::Commit) or the file's in the commit's
    // loaded files (Kind::File).
    std::size_t index = 0;
};

struct OpenedHistoryFile {
    std::string commit_id;
    std::string path;
    bool operator==(const OpenedHistoryFile&) const = default;
};

// Everything the sidebar keeps beside the page's history list.
struct HistorySidebarState {
    std::optional<gui::Entity<kit::TreeState>> tree; // created on first use
    gui::Subscription tree_observer;
    std::vector<git::history::HistoryCommitNode> tree_nodes; // what the tree was built from
    std::unordered_map<std::string, HistoryRow> rows; // by element id
    std::set<std::string> expanded;
    std::map<std::string, std::vector<HistoryCommitFileRow>> loaded_files;
    std::set<std::string> loading_files;
    std::set<std::string> queued_files;
    // One load per commit, so expanding a second commit does not strand the first.
    std::map<std::string, gui::Task<void>> file_tasks;
    std::optional<OpenedHistoryFile> opened_file;
    std::optional<std::string> selected_row; // the tree's selected element id, last seen

    // Drops every cache and load (the tree itself stays).
    void clear();
    // Drops what belongs to commits no longer in `commits`.
    void keep_only(const std::vector<git::history::HistoryCommitNode>& commits);
};

// The tree items for `commits` with what the caches know of each, and the row table.
std::vector<kit::TreeItem> build_history_tree_items(const std::vector<git::history::HistoryCommitNode>& commits,
    const HistorySidebarState& state, std::unordered_map<std::string, HistoryRow>& rows);

class GitPage;

// The sidebar itself: the history list, the revision it was read at, the tree and its
// caches. The page's status reads hand it new history; it asks the page only for the
// selected repository and to show a file of a commit.
class HistorySidebar {
public:
    const std::vector<git::history::HistoryCommitNode>& commits() const { return commits_; }
    const std::optional<git::history::HistoryRevision>& revision() const { return revision_; }
    bool loading() const { return loading_; }
    const HistorySidebarState& state() const { return state_; }

    void set_loading(bool loading) { loading_ = loading; }
    // Reads the history in the background (switching to History starts it).
    void refresh(const GitPage& page, gui::Context<GitPage>& cx);
    // A status read brought a new history (and the revision it was read at): caches of
    // commits that left it go, the tree follows.
    void replace(std::vector<git::history::HistoryCommitNode> commits,
        std::optional<git::history::HistoryRevision> revision, gui::Context<GitPage>& cx);
    void set_revision(git::history::HistoryRevision revision) { revision_ = std::move(revision); }
    // Empties the history, its caches and its tree.
    void clear(gui::Context<GitPage>& cx);
    // Rebuilds the tree from the history and the file caches, keeping the selection.
    void rebuild_tree(gui::Context<GitPage>& cx);

    // Reads a commit's changed files on the next frame, unless they are loaded or loading.
    void queue_commit_files_load(const std::string& commit_id, gui::Window& window, gui::Context<GitPage>& cx);
    void load_commit_files(const GitPage& page, const std::string& commit_id, gui::Context<GitPage>& cx);
    // Marks `path` as of `commit_id` as the file shown (the page shows it).
    void mark_opened(std::string commit_id, std::string path, gui::Context<GitPage>& cx);
    // The diff area shows something else now: a history file stays marked only while it is shown.
    void follow_shown_file(const std::optional<std::string>& shown_commit, const std::optional<std::string>& path,
        gui::Context<GitPage>& cx);
    // Selects the first commit when nothing is selected and gives the tree the keys.
    void focus_tree(gui::Window& window, gui::Context<GitPage>& cx);

    gui::AnyElement render(gui::Window& window, gui::Context<GitPage>& cx);

private:
    gui::Entity<kit::TreeState> tree(gui::Context<GitPage>& cx);
    void tree_changed(const GitPage& page, gui::Context<GitPage>& cx);

    std::vector<git::history::HistoryCommitNode> commits_;
    std::optional<git::history::HistoryRevision> revision_;
    bool loading_ = false;
    HistorySidebarState state_;
    gui::Task<void> task_;
};

} // namespace workspace::git_page
