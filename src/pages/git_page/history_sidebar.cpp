/*
 * Keeps the commit list, builds a two-level tree from it and draws that tree. Data flows one way:
 * the history and the per-commit file caches go through build_history_tree_items into tree items
 * plus a row table, and the tree's observer reports expansion and selection back to tree_changed.
 * That method queues file loads and file openings for the next frame. Blocking Git reads run in
 * the background, and their continuations check that the repository is still selected before they
 * touch the state. A change to the caches shows only after rebuild_tree.
 */
#include "pages/git_page/history_sidebar.h"

#include "gui/div.h"
#include "gui/img.h"
#include "kit/icon.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "pages/git_page/git_page.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"
#include "ui/selectable_row.h"
#include "workspace/telemetry/sentry_context.h"

#include <algorithm>
#include <unordered_set>

namespace workspace::git_page {
namespace {

using git::history::CommitChangeStatus;
using gui::px;
using gui::rems;

constexpr std::string_view kCommitPrefix = "history-commit:";
constexpr std::string_view kFilePrefix = "history-file:";

// Builds the id for both the tree item and focus_tree's selection, so the two must keep agreeing.
std::string commit_row_id(std::string_view commit_id)
{
    return std::string(kCommitPrefix) + std::string(commit_id);
}

// Reduces a commit's status to the page's own change kinds, which status_color takes. A copy
// counts as a rename, and Modified is what falls out of the switch. The grouping matches
// history_status_letter, so a row's letter and its color tell the same story.
ChangeKind change_kind(CommitChangeStatus status)
{
    switch (status) {
    case CommitChangeStatus::Added:
        return ChangeKind::Added;
    case CommitChangeStatus::Deleted:
        return ChangeKind::Deleted;
    case CommitChangeStatus::Renamed:
    case CommitChangeStatus::Copied:
        return ChangeKind::Renamed;
    case CommitChangeStatus::Typechange:
        return ChangeKind::TypeChanged;
    case CommitChangeStatus::Conflicted:
        return ChangeKind::Conflicted;
    case CommitChangeStatus::Modified:
        break;
    }
    return ChangeKind::Modified;
}

// Gives "a.cpp" for "src/a.cpp" and the whole text when there is no slash. A path ending in a
// slash gives an empty string, which the row drawing checks for before it looks up an icon.
std::string last_component(std::string_view path)
{
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

// ---- model ----

HistoryCommitFileRow HistoryCommitFileRow::from_commit_file(const git::history::CommitChangedFile& file)
{
    HistoryCommitFileRow row;
    // The path is kept unchanged beside the label, because it is what gets passed on to open the
    // file and compared with the opened one; the label is only for display.
    row.path = file.path;
    row.status = file.status;
    row.label = display_path(file.path);
    // A file moved from "a.txt" to "b.txt" is labelled "a.txt -> b.txt". An old path equal to the
    // new one adds nothing, so the plain label stays.
    if (file.old_path && *file.old_path != file.path)
        row.label = display_path(*file.old_path) + " -> " + row.label;
    return row;
}

// The returned views point at string literals, so they stay valid for the whole run.
std::string_view history_status_letter(CommitChangeStatus status)
{
    switch (status) {
    case CommitChangeStatus::Added:
        return "A";
    case CommitChangeStatus::Deleted:
        return "D";
    case CommitChangeStatus::Renamed:
    case CommitChangeStatus::Copied:
        return "R";
    case CommitChangeStatus::Typechange:
        return "T";
    case CommitChangeStatus::Conflicted:
        return "U";
    case CommitChangeStatus::Modified:
        break;
    }
    return "M";
}

// The tree entity and its observer are left in place, so the caller has to rebuild the tree
// afterwards to empty it. Resetting selected_row makes the next selection count as a move.
void HistorySidebarState::clear()
{
    tree_nodes.clear();
    rows.clear();
    expanded.clear();
    loaded_files.clear();
    loading_files.clear();
    queued_files.clear();
    file_tasks.clear();
    opened_file.reset();
    selected_row.reset();
}

void HistorySidebarState::keep_only(const std::vector<git::history::HistoryCommitNode>& commits)
{
    // Holds views into the ids of `commits`, which spares copying them; the vector must stay
    // unchanged until this method returns.
    std::unordered_set<std::string_view> ids;
    for (const auto& commit : commits)
        ids.insert(commit.id);
    auto gone = [&](const std::string& id) { return !ids.contains(id); };
    std::erase_if(expanded, gone);
    std::erase_if(loading_files, gone);
    std::erase_if(queued_files, gone);
    std::erase_if(loaded_files, [&](const auto& entry) { return gone(entry.first); });
    // The task goes together with its loading_files entry. If only one of them went, the commit
    // could look as if it were loading with no load behind it.
    std::erase_if(file_tasks, [&](const auto& entry) { return gone(entry.first); });
    if (opened_file && gone(opened_file->commit_id))
        opened_file.reset();
}

// Gives each commit at least one child, so that it can be expanded before its files are known. The
// child is a loading message, an empty message, the file rows or a hint, tested in that order.
// With id "ab12" and two loaded files, the ids are "history-commit:ab12", "history-file:ab12:0"
// and "history-file:ab12:1". `rows` may be a member of `state`, as in rebuild_tree, so
// `state.rows` must not be read here.
std::vector<kit::TreeItem> build_history_tree_items(const std::vector<git::history::HistoryCommitNode>& commits,
    const HistorySidebarState& state, std::unordered_map<std::string, HistoryRow>& rows)
{
    using Kind = HistoryRow::Kind;
    rows.clear();
    // Room for a commit row and one child row each; more file rows just make the table grow.
    rows.reserve(commits.size() * 2);
    std::vector<kit::TreeItem> items;
    items.reserve(commits.size());
    for (std::size_t n = 0; n < commits.size(); ++n) {
        const std::string& c = commits[n].id;
        // The expansion comes from the remembered set, since the items are made anew on each build
        // and would otherwise come back collapsed.
        kit::TreeItem item { commit_row_id(c), commits[n].summary, {}, state.expanded.contains(c) };
        rows.emplace(item.id, HistoryRow { Kind::Commit, c, n });
        // Adds a child that only shows text. Its index is 0 and has no meaning, as with the hint
        // row below.
        auto message = [&](std::string prefix, std::string text) {
            item.children.push_back({ prefix + c, std::move(text), {}, false });
            rows.emplace(item.children.back().id, HistoryRow { Kind::Message, c, 0 });
        };
        auto loaded = state.loaded_files.find(c);
        // Loading is tested before the cached files, so a commit in both sets shows the message.
        if (state.loading_files.contains(c)) {
            message("history-loading:", "Loading files...");
        } else if (loaded != state.loaded_files.end() && loaded->second.empty()) {
            message("history-empty:", "No files changed");
        } else if (loaded != state.loaded_files.end()) {
            for (std::size_t i = 0; i < loaded->second.size(); ++i) {
                // The number is the file's position in the loaded list. The row table carries the
                // same position, so drawing and opening need not parse it out of the id.
                item.children.push_back(
                    { std::string(kFilePrefix) + c + ":" + std::to_string(i), loaded->second[i].label, {}, false });
                rows.emplace(item.children.back().id, HistoryRow { Kind::File, c, i });
            }
        } else {
            item.children.push_back({ "history-hint:" + c, "Load files...", {}, false });
            rows.emplace(item.children.back().id, HistoryRow { Kind::Hint, c, 0 });
        }
        items.push_back(std::move(item));
    }
    return items;
}

// ---- the sidebar ----

gui::Entity<kit::TreeState> HistorySidebar::tree(gui::Context<GitPage>& cx)
{
    if (!state_.tree) {
        state_.tree = kit::TreeState::create(cx);
        // The callback captures nothing and reaches the sidebar through the page it is given, so
        // it holds no pointer to this object. The subscription is stored next to the tree and
        // lives as long as the state does.
        state_.tree_observer = cx.observe(
            *state_.tree, [](GitPage& page, const gui::Entity<kit::TreeState>&, gui::Context<GitPage>& cx) {
                page.history().tree_changed(page, cx);
            });
    }
    return *state_.tree;
}

void HistorySidebar::rebuild_tree(gui::Context<GitPage>& cx)
{
    // A copy of the list the items are built from. Row indexes refer to this copy, and drawing
    // reads summaries and authors from it.
    state_.tree_nodes = commits_;
    // The row table is refilled before the items reach the tree, because tree_changed and the row
    // drawing look ids up in it.
    auto items = build_history_tree_items(state_.tree_nodes, state_, state_.rows);
    // The tree keeps its selected item while it is still there.
    tree(cx).update(cx, [&](kit::TreeState& tree, auto& tcx) { tree.set_items(std::move(items), tcx); });
    cx.notify();
}

// An absent revision leaves the previous one standing instead of erasing it. The caches are pruned
// before the rebuild, so the new tree is built only from entries whose commits are still listed.
void HistorySidebar::replace(std::vector<git::history::HistoryCommitNode> commits,
    std::optional<git::history::HistoryRevision> revision, gui::Context<GitPage>& cx)
{
    commits_ = std::move(commits);
    if (revision)
        revision_ = std::move(revision);
    state_.keep_only(commits_);
    rebuild_tree(cx);
}

void HistorySidebar::clear(gui::Context<GitPage>& cx)
{
    commits_.clear();
    revision_.reset();
    // render tests this flag before it looks at the list, so leaving it set would show the spinner
    // in place of the empty text.
    loading_ = false;
    state_.clear();
    rebuild_tree(cx);
}

void HistorySidebar::refresh(const GitPage& page, gui::Context<GitPage>& cx)
{
    if (!page.selected_repo())
        return;
    // Copied, because the background work and its continuation run after this call has returned
    // and the page may have moved to another repository by then.
    std::filesystem::path repo = *page.selected_repo();
    // The spinner is for a first read only; with commits already listed they stay visible while
    // the new read runs.
    if (commits_.empty()) {
        loading_ = true;
        cx.notify();
    }
    // Both reads happen in one background job, the list first and then the revision. Storing the
    // task in task_ replaces the one from an earlier refresh.
    task_ = gui::spawn_blocking([repo] {
        auto history = git::history::list_commit_history(repo.string(), kHistoryLimit);
        auto revision = git::history::current_history_revision(repo.string());
        return std::pair(std::move(history), std::move(revision));
    }).then(cx.weak_entity(), [repo](GitPage& page, auto result, gui::Context<GitPage>& cx) {
        // The user may have switched repositories during the read, and this history would then be
        // shown under the wrong one.
        if (!page.is_selected_repo(repo))
            return;
        HistorySidebar& history = page.history();
        // A failed read keeps the list shown.
        if (result.first) {
            // A failed revision read still lets the new commits in: replace gets no revision and
            // keeps the old one.
            std::optional<git::history::HistoryRevision> revision;
            if (result.second)
                revision = std::move(*result.second);
            history.replace(std::move(*result.first), std::move(revision), cx);
        }
        // Cleared after a failure too, so that the spinner does not stay up for good.
        history.loading_ = false;
        cx.notify();
    });
}

// Runs from the tree's observer and works in two halves. It first records expansion and selection
// and collects what has to be done, then hands that work to the next frame. So the rebuild that a
// load triggers does not happen inside the tree's own notification.
void HistorySidebar::tree_changed(const GitPage& page, gui::Context<GitPage>& cx)
{
    const kit::TreeState& tree = state_.tree->read(cx);
    // Expansion is remembered across rebuilds, and expanding a commit loads its files.
    std::vector<std::string> to_load;
    for (const kit::TreeItem& item : tree.items()) {
        auto row = state_.rows.find(item.id);
        // Ids without a row stand for nothing the sidebar knows, so they are passed over.
        if (row == state_.rows.end())
            continue;
        const std::string& commit = row->second.commit_id;
        if (!item.expanded) {
            // Collapsing forgets only the expansion. The loaded files stay cached, and expanding
            // the commit again shows them without another read.
            state_.expanded.erase(commit);
            continue;
        }
        state_.expanded.insert(commit);
        if (!state_.loaded_files.contains(commit) && !state_.loading_files.contains(commit))
            to_load.push_back(commit);
    }
    // Moving the selection onto a file, by click or by key, opens it; a selection that
    // stays put opens nothing again (another file may have been opened since).
    std::optional<OpenedHistoryFile> to_open;
    const kit::TreeEntry* selected = tree.selected_entry();
    std::optional<std::string> selected_id = selected ? std::optional(selected->id()) : std::nullopt;
    // Compared before the new id is stored and moved from. Rebuilds can bring this method here
    // with the selection unchanged, and then `moved` is false. Selecting nothing after something
    // also counts as a move, hence the separate test of `selected` below.
    const bool moved = selected_id != state_.selected_row;
    state_.selected_row = std::move(selected_id);
    if (moved && selected) {
        auto row = state_.rows.find(selected->id());
        if (row != state_.rows.end() && row->second.kind == HistoryRow::Kind::File) {
            const auto& files = state_.loaded_files[row->second.commit_id];
            // The index comes from the row table and is checked against the list it points into
            // before use.
            if (row->second.index < files.size()) {
                OpenedHistoryFile file { row->second.commit_id, files[row->second.index].path };
                // A file already marked as opened is not opened a second time.
                if (state_.opened_file != file)
                    to_open = std::move(file);
            }
        }
    }
    gui::Window* w = page.window(cx);
    if (!w)
        return;
    for (const auto& commit : to_load)
        queue_commit_files_load(commit, *w, cx);
    if (to_open)
        w->on_next_frame([weak = cx.weak_entity(), file = std::move(*to_open)](gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                page.open_history_file(file.commit_id, file.path, cx);
            });
        });
}

// Both the expansion of a commit and a click on its hint row come through here. The three sets are
// the stages queued, loading and loaded, and a commit in any of them is turned away, so several
// requests before the next frame start one load.
void HistorySidebar::queue_commit_files_load(
    const std::string& commit_id, gui::Window& window, gui::Context<GitPage>& cx)
{
    if (state_.loaded_files.contains(commit_id) || state_.loading_files.contains(commit_id)
        || state_.queued_files.contains(commit_id))
        return;
    state_.queued_files.insert(commit_id);
    // Holds the page weakly and the id by value, since the page may be gone and the caller's
    // string may have changed when the frame comes.
    window.on_next_frame([weak = cx.weak_entity(), commit_id](gui::Window&, gui::App& app) {
        (void)weak.update(app,
            [&](GitPage& page, gui::Context<GitPage>& cx) { page.history().load_commit_files(page, commit_id, cx); });
    });
}

// Expects the commit to have been queued first: the entry in queued_files is what permits the
// load, and taking it out here means a second call does nothing. It then moves the commit to
// loading_files, redraws, and starts the background read.
void HistorySidebar::load_commit_files(const GitPage& page, const std::string& commit_id, gui::Context<GitPage>& cx)
{
    // A commit that left the history meanwhile was dropped from the queue.
    if (!state_.queued_files.erase(commit_id) || !page.selected_repo())
        return;
    std::filesystem::path repo = *page.selected_repo();
    // Marked before the rebuild, so that the tree shows the loading message and the observer does
    // not queue the still expanded commit again.
    state_.loading_files.insert(commit_id);
    rebuild_tree(cx);
    state_.file_tasks[commit_id] = gui::spawn_blocking([repo, commit_id] {
        return git::history::list_commit_changed_files(repo.string(), commit_id);
    }).then(cx.weak_entity(), [repo, commit_id](GitPage& page, auto result, gui::Context<GitPage>& cx) {
        // A commit's files belong to the repository they were read from and must not enter the
        // caches of another.
        if (!page.is_selected_repo(repo))
            return;
        HistorySidebarState& state = page.history().state_;
        // Has to be gone before the rebuild below, because the item builder tests loading first
        // and would go on showing the message.
        state.loading_files.erase(commit_id);
        // Dropped last: this very continuation is the task held there.
        auto finished = std::move(state.file_tasks[commit_id]);
        state.file_tasks.erase(commit_id);
        if (result) {
            std::vector<HistoryCommitFileRow> rows;
            rows.reserve(result->size());
            for (const auto& file : *result)
                rows.push_back(HistoryCommitFileRow::from_commit_file(file));
            // An empty list is stored as well. It means the commit is known to have changed no
            // files, which differs from having no entry.
            state.loaded_files[commit_id] = std::move(rows);
        } else {
            // Shown as "Load files..." again; the next expansion retries.
            state.loaded_files.erase(commit_id);
        }
        page.history().rebuild_tree(cx);
        std::move(finished).detach();
    });
}

// Records the mark that the drawing highlights; it does not open the file itself.
void HistorySidebar::mark_opened(std::string commit_id, std::string path, gui::Context<GitPage>& cx)
{
    state_.opened_file = OpenedHistoryFile { std::move(commit_id), std::move(path) };
    rebuild_tree(cx);
}

// Called with what the diff area shows. An absent commit or path compares unequal to the marked
// one, so showing a file that belongs to no commit clears the mark too. With nothing marked it
// returns early and spares a rebuild.
void HistorySidebar::follow_shown_file(
    const std::optional<std::string>& shown_commit, const std::optional<std::string>& path, gui::Context<GitPage>& cx)
{
    if (!state_.opened_file)
        return;
    if (shown_commit != state_.opened_file->commit_id || path != state_.opened_file->path) {
        state_.opened_file.reset();
        rebuild_tree(cx);
    }
}

void HistorySidebar::focus_tree(gui::Window& window, gui::Context<GitPage>& cx)
{
    auto tree = this->tree(cx);
    tree.update(cx, [&](kit::TreeState& t, auto& tcx) {
        // An existing selection is left where it is, and an empty history has no first commit to
        // select. Selecting a commit row opens no file, since tree_changed opens only file rows.
        if (!t.selected_index() && !state_.tree_nodes.empty())
            t.select_item(commit_row_id(state_.tree_nodes.front().id), tcx);
    });
    tree.read(cx).focus(window);
}

// ---- drawing ----

gui::AnyElement HistorySidebar::render(gui::Window&, gui::Context<GitPage>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    if (loading_)
        return gui::h_flex()
            .id("git-history-loading-container")
            .flex_1()
            .items_center()
            .justify_center()
            .child(gui::v_flex()
                       .id("git-history-loading-content")
                       .items_center()
                       .gap(rems(0.5f))
                       .child(kit::spinner())
                       .child(gui::div().text_size(rems(0.875f)).child("Loading history...")));
    if (commits_.empty())
        return gui::h_flex()
            .id("git-history-empty-container")
            .flex_1()
            .items_center()
            .justify_center()
            .text_size(rems(0.875f))
            .text_color(theme.colors.muted_foreground)
            .child("No commits to display");

    auto weak = cx.weak_entity();
    // Draws one row by looking its id up in the row table for the kind, the commit and the index.
    // The closure holds the page weakly and reads the state anew for each row, so it draws from
    // the current caches.
    auto render_row = [weak](std::size_t, const kit::TreeEntry& entry, bool selected, gui::Window&,
                          gui::App& app) -> kit::ListItem {
        auto page = weak.upgrade();
        const kit::Theme& theme = kit::Theme::of(app);
        // The plain, never highlighted item. It is returned bare when the page, the row or the
        // file cannot be found, and it also carries the hint and message rows.
        auto item = ui::selectable_row::selectable_list_item(entry.id(), false, theme);
        if (!page)
            return item;
        const HistorySidebarState& state = page->read(app).history().state();
        auto found = state.rows.find(entry.id());
        if (found == state.rows.end())
            return item;
        const HistoryRow& row = found->second;
        auto line = gui::h_flex()
                        .w_full()
                        .min_w(px(0))
                        .items_center()
                        .gap(rems(0.375f))
                        .pl(px(12 + 16 * float(entry.depth)))
                        .text_size(rems(0.8125f));
        switch (row.kind) {
        case HistoryRow::Kind::Commit: {
            std::string summary = entry.label();
            std::string author;
            // The tree entry carries only a label, so the author comes from the node. If the index
            // is out of range, the label is used and the author stays empty.
            if (row.index < state.tree_nodes.size()) {
                summary = state.tree_nodes[row.index].summary;
                author = state.tree_nodes[row.index].author;
            }
            // A summary of blanks alone would leave a row with no visible text.
            if (kit::trim_query(summary).empty())
                summary = "No commit message";
            line.child(kit::icon(entry.is_expanded() ? "chevron-down" : "chevron-right")
                           .size(rems(0.75f))
                           .color(theme.colors.muted_foreground))
                .child(gui::div().flex_1().min_w(px(0)).truncate().child(std::move(summary)))
                .child(gui::div()
                           .flex_none()
                           .max_w(px(180))
                           .truncate()
                           .text_color(theme.colors.muted_foreground)
                           .child(std::move(author)));
            return ui::selectable_row::selectable_list_item(entry.id(), selected, theme).child(std::move(line));
        }
        case HistoryRow::Kind::File: {
            auto files = state.loaded_files.find(row.commit_id);
            // Rows and files live in separate tables, so the position is checked before the list
            // is indexed.
            if (files == state.loaded_files.end() || row.index >= files->second.size())
                return item;
            const HistoryCommitFileRow& file = files->second[row.index];
            // Both commit and path must match, since the same path can appear under many commits
            // and only one of them is shown.
            const bool opened = state.opened_file == OpenedHistoryFile { row.commit_id, file.path };
            std::string name = last_component(file.path);
            std::optional<std::string_view> icon;
            // The lookup by name is made only for a name that is valid UTF-8; file names are raw
            // bytes and need not be. Other names get the general file icon below.
            if (!name.empty() && platform::unicode::is_valid_utf8(name))
                icon = ui::icons::file_icon_path_for_name_with_theme(name, theme);
            line.child(gui::div()
                           .w(px(12))
                           .flex_none()
                           .text_size(rems(0.75f))
                           .font_weight(gui::FontWeight::Medium)
                           .text_color(status_color(change_kind(file.status), theme))
                           .child(std::string(history_status_letter(file.status))))
                .child(gui::img(gui::AssetImage { std::string(icon.value_or("icons/file.svg")) })
                           .w(px(14))
                           .h(px(14))
                           .flex_none())
                .child(gui::div().flex_1().min_w(px(0)).truncate().child(file.label));
            // The file shown stays highlighted even after the selection has moved to another row.
            return ui::selectable_row::selectable_list_item(entry.id(), opened || selected, theme)
                .child(std::move(line));
        }
        case HistoryRow::Kind::Hint:
            line.text_color(theme.colors.muted_foreground).child("Load files...");
            return std::move(item)
                .child(std::move(line))
                .on_click([weak, commit = row.commit_id](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                    (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                        page.history().queue_commit_files_load(commit, window, cx);
                    });
                });
        case HistoryRow::Kind::Message:
            // Loading and empty rows share this kind, so the text comes from the entry and not
            // from the kind.
            line.text_color(theme.colors.muted_foreground).child(entry.label());
            return std::move(item).child(std::move(line));
        }
        return item;
    };
    return gui::v_flex()
        .id("git-history-scroll-container")
        .flex_grow()
        .flex_shrink()
        .min_h(px(0))
        .p_x(rems(0.25f))
        .key_context("GitHistoryTree")
        .child(kit::tree(tree(cx), std::move(render_row)).id("git-history-tree").size_full());
}

} // namespace workspace::git_page
