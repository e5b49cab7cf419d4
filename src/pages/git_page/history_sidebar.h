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

} // namespace workspace::git_page
