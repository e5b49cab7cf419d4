// The files sidebar's tree and its searches: which paths are shown, the rebuild that keeps
// the selected file selected, the link between the tree's selection and the viewer's, the
// file search palette and the content search job.

#include "pages/github_pr_details_page/changes_tab.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include "git/text.h"

#include "workspace/core/unicode_text.h"
#include "workspace/palette/file_search_palette.h"
#include <algorithm>
#include <ranges>

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

} // namespace

// Gives the paths a search and the tree work on, sorted and without duplicates: the changed files
// alone, or their union with the clone's files in local project mode.
std::vector<std::string> ChangesTab::search_scope_paths() const
{
    std::vector<std::string> paths;
    paths.reserve(state_.changed_files.size());
    for (const auto& [path, file] : state_.changed_files)
        paths.push_back(path);
    if (!local_project_mode())
        return paths; // the map keeps byte order
    // The clone's files join the changed ones, each path once, in byte order.
    std::vector<std::string> merged;
    // An upper limit; paths present in both lists make the result shorter.
    merged.reserve(paths.size() + state_.local_project_tree.size());
    auto local = state_.local_project_tree | std::views::keys;
    // set_union needs both inputs in the same order, which the map keys provide. For example,
    // a.cpp and c.cpp joined with a.cpp and b.cpp give a.cpp, b.cpp, c.cpp.
    std::ranges::set_union(paths, local, std::back_inserter(merged));
    return merged;
}

std::optional<std::string> ChangesTab::selected_tree_path() const
{
    // A changed file comes first; the clone's file counts only when no changed file is selected.
    if (state_.selected_file_path)
        return state_.selected_file_path;
    if (state_.selected_local_project_file)
        return state_.selected_local_project_file->path;
    return std::nullopt;
}

std::vector<std::string> ChangesTab::visible_tree_paths() const
{
    std::vector<std::string> scope = search_scope_paths();
    // No match set means no search has finished yet, so the whole scope is shown. A set that is
    // present but empty hides everything.
    if (trim_unicode_whitespace(state_.tree_search_query).empty() || !state_.tree_search_matches)
        return scope;
    std::erase_if(scope, [&](const std::string& path) { return !state_.tree_search_matches->contains(path); });
    return scope;
}

std::size_t ChangesTab::visible_tree_path_count() const
{
    // Counted without building the list: the clone's files can be hundreds of thousands.
    const bool local = local_project_mode();
    // Matches may stem from an earlier scope, so each is checked against the current one. The
    // count has to agree with the length of visible_tree_paths.
    auto in_scope = [&](const std::string& path) {
        return state_.changed_files.contains(path) || (local && state_.local_project_tree.contains(path));
    };
    if (!trim_unicode_whitespace(state_.tree_search_query).empty() && state_.tree_search_matches)
        return std::size_t(std::ranges::count_if(*state_.tree_search_matches, in_scope));
    if (!local)
        return state_.changed_files.size();
    // Size of the union without building it: 1000 clone files and 5 changed ones, 2 of them not in
    // the clone, give 1002.
    std::size_t count = state_.local_project_tree.size();
    for (const auto& [path, file] : state_.changed_files)
        count += state_.local_project_tree.contains(path) ? 0 : 1;
    return count;
}

void ChangesTab::sync_changes_tree_state(Page& page, PageContext& cx)
{
    const std::vector<std::string> visible = visible_tree_paths();
    // A pending path goes before the current selection, because a reload has already cleared the
    // latter.
    std::optional<std::string> target = state_.pending_tree_path ? state_.pending_tree_path : selected_tree_path();
    // With the clone's files listed, only the folders of changed files (and of the file to
    // select) start open.
    std::optional<std::set<std::string>> expanded;
    if (local_project_mode()) {
        expanded.emplace();
        // No deeper than the tree shows folders: each one costs its whole path.
        auto open_folders_of = [&](const std::string& path) {
            // For src/ui/tree.cpp this opens src and src/ui; the part after the last slash is the
            // file itself.
            std::size_t depth = 0;
            for (auto slash = path.find('/'); slash != std::string::npos && depth++ < github_shared::kMaxPathTreeDepth;
                 slash = path.find('/', slash + 1))
                expanded->insert(path.substr(0, slash));
        };
        for (const auto& [path, file] : state_.changed_files)
            open_folders_of(path);
        if (target)
            open_folders_of(*target);
    }
    PathTree tree = build_path_tree_items_with_expansion(visible, expanded);
    state_.tree_cut_paths = tree.cut_paths;
    // Falls back to the first file when the wanted one is filtered out or gone. The binary search
    // relies on the byte order of the visible paths.
    if (!target || !std::ranges::binary_search(visible, *target))
        target = tree.first_file;
    // Records what the tree really selected. It stays empty when there is no file or the tree
    // refuses the path, and the viewer is then cleared too.
    std::optional<std::string> outcome;
    tree_state_.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        state.set_items(std::move(tree.items), tcx);
        if (target && state.select_item(*target, tcx)) {
            state.scroll_to_selected();
            outcome = target;
        } else {
            state.clear_selection(tcx);
        }
    });
    // Used up by this rebuild whether or not it was found, so later rebuilds follow the selection.
    state_.pending_tree_path.reset();
    if (!outcome) {
        state_.selected_file_path.reset();
        set_selected_file(page, nullptr, cx);
        return;
    }
    // Called after the tree update has ended, since set_selected_file updates the same tree
    // through sync_tree_selection.
    select_visible_tree_path(page, *outcome, cx);
}

void ChangesTab::select_visible_tree_path(Page& page, const std::string& path, PageContext& cx)
{
    // Changed files are looked up first, so a path that is also in the clone opens as a diff and
    // not as a plain file.
    if (auto file = state_.changed_files.find(path); file != state_.changed_files.end()) {
        set_selected_file(page, file->second, cx);
        return;
    }
    if (local_project_mode()) {
        if (auto file = state_.local_project_tree.find(path); file != state_.local_project_tree.end()) {
            set_selected_local_project_file(page, file->second, cx);
            return;
        }
    }
    // The path is in neither map: whichever kind of file is shown gets cleared through its own
    // setter.
    if (state_.selected_file)
        set_selected_file(page, nullptr, cx);
    if (state_.selected_local_project_file)
        set_selected_local_project_file(page, nullptr, cx);
}

void ChangesTab::choose_tree_path(Page& page, const std::string& path, PageContext& cx)
{
    // An explicit choice cancels a comment link still waiting to be resolved, which could
    // otherwise move the viewer away from it. A tree rebuild calls select_visible_tree_path
    // directly and keeps the link.
    state_.pending_review_comment_link.reset();
    select_visible_tree_path(page, path, cx);
}

void ChangesTab::sync_tree_selection(Page& page, PageContext& cx)
{
    if (!state_.selected_file)
        return;
    // Makes up for a fetch that could not start earlier, for instance because the tab was not
    // active or the refs were not known.
    if (state_.file_loading)
        maybe_fetch_selected_file_contents(page, cx);
    const std::string path = state_.selected_file->path;
    tree_state_.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        const auto* entry = state.selected_entry();
        // An entry already selected is left alone, so a click in the tree does not make it scroll.
        if (entry && entry->id() == path)
            return;
        if (state.select_item(path, tcx))
            state.scroll_to_selected();
    });
}

// ---- the file search palette ----

void ChangesTab::select_file_from_palette(Page& page, std::string_view path, gui::Window& window, PageContext& cx)
{
    const std::string text = to_utf8_lossy(path);
    tree_state_.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        if (state.select_item(text, tcx))
            state.scroll_to_selected();
    });
    choose_tree_path(page, text, cx);
    window.focus(page.focus_handle());
    // The page is held weakly, because it may be gone by the next frame.
    window.on_next_frame([weak = cx.weak_entity()](gui::Window& window, gui::App& app) {
        if (auto page = weak.upgrade())
            window.focus(page->read(app).focus_handle());
    });
}

void ChangesTab::show_file_search_action(Page& page, gui::Window& window, PageContext& cx)
{
    if (page.active_tab() != kChangesTab)
        return;
    std::vector<ui::search_file_palette::SearchFileEntry> entries;
    // The palette offers what the tree shows now, so an active content search narrows it as well.
    for (std::string path : visible_tree_paths()) {
        std::erase_if(path, [](char c) { return c == '\n' || c == '\r'; });
        entries.push_back({ .label = path, .path = path });
    }
    if (entries.empty())
        return;
    auto weak = cx.weak_entity();
    file_search_palette::open_file_search_palette(window, cx.app(), std::move(entries),
        ui::search_file_palette::make_open_handler([weak](std::string path, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                page.changes_tab().select_file_from_palette(page, path, window, cx);
            });
            return ui::search_file_palette::SearchFileResult {};
        }),
        true);
}

// ---- the content search ----

void ChangesTab::tree_search_input_changed(Page& page, PageContext& cx)
{
    const std::string& text = page.inputs().tree_search_input.read(cx).value();
    // Compares the raw text, so an input event that leaves it unchanged does not restart a running
    // search.
    if (text == state_.tree_search_query)
        return;
    state_.tree_search_query = text;
    refresh_tree_text_search(page, cx);
}

// Starts the search over for the current query and scope. It first retires the running job, then
// either settles at once for a blank query or an empty scope, or hands a snapshot to a blocking
// job whose result rebuilds the tree.
void ChangesTab::refresh_tree_text_search(Page& page, PageContext& cx)
{
    const std::uint64_t generation = ++state_.tree_search_generation;
    state_.tree_search_task = {};
    // The superseded job stops before its next file; what it fetched stays in the cache.
    if (state_.tree_search_cancel)
        state_.tree_search_cancel->store(true);
    state_.tree_search_cancel.reset();
    state_.tree_search_error.reset();
    const std::string_view trimmed = trim_unicode_whitespace(state_.tree_search_query);
    if (trimmed.empty()) {
        state_.tree_search_running = false;
        // Removing the set, not emptying it, is what makes the tree show the whole scope again.
        state_.tree_search_matches.reset();
        sync_changes_tree_state(page, cx);
        cx.notify();
        return;
    }
    TreeSearchInput input;
    input.query = git::to_lower_unicode(trimmed);
    input.scope = search_scope_paths();
    if (input.scope.empty()) {
        state_.tree_search_running = false;
        state_.tree_search_matches = std::set<std::string> {};
        sync_changes_tree_state(page, cx);
        cx.notify();
        return;
    }
    // The job gets copies of the diffs, the contents and the cached texts, so it works on a fixed
    // snapshot while the page changes.
    for (const std::string& path : input.scope)
        if (auto file = state_.changed_files.find(path); file != state_.changed_files.end())
            input.files.emplace(path, *file->second);
    input.file_contents = state_.file_contents;
    input.search_texts = state_.search_texts;
    input.refs = resolve_diff_refs(page);
    if (local_project_mode())
        input.local_repo_path = state_.local_project_root->string();
    // Shared by the state and the job: the next refresh sets it to true through the state's
    // pointer, and the job sees the change.
    input.cancel = std::make_shared<std::atomic<bool>>(false);
    state_.tree_search_cancel = input.cancel;
    state_.tree_search_running = true;
    // The matches of the previous query are still in place, so the tree stays filtered by them
    // until the new result arrives.
    sync_changes_tree_state(page, cx);
    cx.notify();

    state_.tree_search_task = gui::spawn_blocking([client = page.api_client(), input = std::move(input)] {
        return perform_tree_text_search(input,
            [&client](std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref) {
                return client.fetch_github_file_content(owner, repo, path, ref);
            });
    }).then(cx.weak_entity(), [generation](Page& page, GithubPrTreeSearchResult result, PageContext& cx) {
        // A result from an older generation or a cancelled job is ignored, and the running flag is
        // left to the newer search.
        if (generation != page.changes_tab().state_.tree_search_generation || result.cancelled)
            return;
        page.changes_tab().state_.tree_search_task = {};
        page.changes_tab().state_.tree_search_cancel.reset();
        page.changes_tab().state_.tree_search_running = false;
        page.changes_tab().state_.tree_search_error = std::move(result.error);
        // Stored before the rebuild below, which reads the matches through visible_tree_paths.
        page.changes_tab().state_.tree_search_matches = std::move(result.matches);
        page.changes_tab().sync_changes_tree_state(page, cx);
        cx.notify();
    });
}

} // namespace workspace::github_pr_details_page
