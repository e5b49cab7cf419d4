// The local clone's unchanged files: with the clone at the pull-request head, the Changes
// tree can list every file of the clone's HEAD beside the changed ones, and an unchanged
// file shows read-only as HEAD holds it. Listing and reading run off the UI thread; a
// listing is matched to its clone by path, a read by a generation, its clone and its path.

#include "git/staging.h"
#include "git/store.h"
#include "git/worktree_file.h"
#include "pages/github_pr_details_page/changed_files.h"
#include "pages/github_pr_details_page/changes_tab.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "syntax/languages.h"
#include "workspace/common/file_preview.h"
#include "workspace/core/unicode_text.h"

#include <sys/stat.h>

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// A file larger than this is not read into the viewer.
constexpr size_t kMaxLocalFileBytes = size_t(16) << 20;

// For display only: invalid UTF-8 is replaced and line breaks are removed, so a name holding a
// newline stays on one row. Different files can end up with the same shown text, so lookups must
// use the raw path.
std::string shown_path(std::string_view bytes)
{
    std::string text = to_utf8_lossy(bytes);
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

// Compares spelling without touching the disk: /a/b/../c equals /a/c, but a symbolic link and its
// target are different paths.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return a.lexically_normal() == b.lexically_normal();
}

// text is the lossy UTF-8 for the editor, bytes the raw content for the binary preview, and notice
// a message to show instead. With all three empty, nothing could be read.
struct LocalFileRead {
    std::string text;
    std::optional<std::string> bytes;
    std::optional<std::string> notice;
};

// HEAD's version of `relative` (the listing came from HEAD); the working tree's only when
// HEAD has none.
LocalFileRead read_local_file(const std::filesystem::path& root, const std::string& relative)
{
    LocalFileRead read;
    const git::store::GitStore store(root.string());
    if (auto bytes = store.load_binary_bases(relative); bytes && bytes->head) {
        // The limit is 16 shifted left by 20, or 16777216 bytes, and a file of exactly that size
        // still passes.
        if (bytes->head->size() > kMaxLocalFileBytes)
            return { {}, std::nullopt, "File is too large to show" };
        read.bytes = std::move(bytes->head);
        read.text = to_utf8_lossy(*read.bytes);
        return read;
    }
    // As git stores it: a link's text, never the file it points to; nothing but a
    // regular file is opened, so a FIFO cannot hold the read.
    const std::string full = (root / relative).string();
    struct stat info { };
    // lstat describes a link itself, so the size of its target never counts. Checking here lets an
    // oversized regular file get its notice, since a failed read below returns without one.
    if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode)
        && static_cast<uintmax_t>(info.st_size) > kMaxLocalFileBytes)
        return { {}, std::nullopt, "File is too large to show" };
    auto file = git::read_worktree_file(root.string(), relative, kMaxLocalFileBytes);
    if (!file || !*file)
        return read;
    // The text must be decoded before the next line moves the bytes away.
    read.text = to_utf8_lossy((*file)->bytes);
    read.bytes = std::move((*file)->bytes);
    return read;
}

} // namespace

void ChangesTab::set_file_options_open(bool open, PageContext& cx)
{
    state_.files_sidebar_options_open = open;
    cx.notify();
}

bool ChangesTab::local_project_mode() const
{
    return state_.show_local_project_files && state_.local_project_root.has_value();
}

// Starts a new listing and drops everything tied to the previous one: tree, error, selection and
// any running file read. A repeated call for the clone already being listed changes nothing.
void ChangesTab::load_local_project_files(const std::filesystem::path& path, PageContext& cx)
{
    if (state_.local_project_root && same_path(*state_.local_project_root, path)
        && (state_.local_project_files_loading || state_.local_project_files_task.is_active()))
        return;
    state_.local_project_root = path;
    state_.local_project_files_loading = true;
    state_.local_project_files_error.reset();
    state_.local_project_files_task = {};
    state_.local_project_tree.clear();
    state_.selected_local_project_file.reset();
    state_.local_project_file_task = {};
    // A file read still under way carries the older number, so its result is ignored when it
    // arrives.
    ++state_.local_project_file_generation;
    // The tree widget is emptied only while it shows the clone's files; in the other mode its
    // items are left alone.
    if (state_.show_local_project_files)
        tree_state_.update(cx, [](kit::TreeState& tree, auto& tcx) {
            tree.set_items({}, tcx);
            tree.clear_selection(tcx);
        });
    state_.local_project_files_task = gui::spawn_blocking([path] {
        return git::status::list_repo_head_files(path.string());
    }).then(cx.weak_entity(), [path](Page& page, Result<std::vector<std::string>> result, PageContext& cx) {
        // The root may have changed while git ran, so a listing for a different clone is discarded
        // before it can touch the state or the loading flag.
        if (!page.changes_tab().state_.local_project_root
            || !same_path(*page.changes_tab().state_.local_project_root, path))
            return;
        // Both parts of the busy check are cleared first, so a later call for this clone can list
        // again.
        page.changes_tab().state_.local_project_files_task = {};
        page.changes_tab().state_.local_project_files_loading = false;
        if (!result) {
            page.changes_tab().state_.local_project_tree.clear();
            page.changes_tab().state_.local_project_files_error
                = result.error().chain().empty() ? result.error().to_string() : result.error().chain().front();
            // Starting the load cleared the selection, so one found here was made since, and
            // without a listing it is dropped.
            if (page.changes_tab().state_.selected_local_project_file && !page.changes_tab().state_.selected_file)
                page.changes_tab().set_selected_local_project_file(page, nullptr, cx);
        } else {
            std::map<std::string, std::shared_ptr<const GithubPrLocalProjectFile>> tree;
            for (std::string& file : *result) {
                // The entry copies the raw path and derives the shown one before the string is
                // moved into the key. The map keeps the files sorted by path.
                auto entry = std::make_shared<const GithubPrLocalProjectFile>(
                    GithubPrLocalProjectFile { file, shown_path(file) });
                tree.insert_or_assign(std::move(file), std::move(entry));
            }
            page.changes_tab().state_.local_project_tree = std::move(tree);
            page.changes_tab().state_.local_project_files_error.reset();
        }
        page.changes_tab().refresh_tree_text_search(page, cx);
        cx.notify();
    });
    cx.notify();
}

void ChangesTab::set_show_local_project_files(Page& page, bool show, PageContext& cx)
{
    if (show == state_.show_local_project_files)
        return;
    // Read before the mode flips, then stored as the pending path so the tree can return to the
    // same file in the other mode.
    const auto kept = selected_tree_path();
    if (!show) {
        state_.pending_tree_path = kept;
        state_.show_local_project_files = false;
        state_.local_project_file_task = {};
        ++state_.local_project_file_generation;
        // The loading flag, notice and preview are reset only if a clone file was selected;
        // otherwise they may belong to a changed file.
        if (state_.selected_local_project_file) {
            state_.selected_local_project_file.reset();
            state_.file_loading = false;
            state_.file_notice.reset();
            state_.binary_preview.reset();
        }
        refresh_tree_text_search(page, cx);
        cx.notify();
        return;
    }
    const auto availability = page.clone_panel().availability(page, cx);
    // Turning the mode on needs the clone at the pull-request head; in any other state the call
    // returns with the mode still off.
    const auto* at = std::get_if<LocalAtPrHead>(&availability);
    if (!at)
        return;
    state_.pending_tree_path = kept;
    state_.show_local_project_files = true;
    page.clone_panel().clear_sync_error();
    const bool same = state_.local_project_root && same_path(*state_.local_project_root, at->path);
    const bool reading = state_.local_project_files_loading || state_.local_project_files_task.is_active();
    // A listing already held for this clone is reused. It is listed again if the clone differs, or
    // if there is no listing, no error and none running. An earlier error is therefore kept, not
    // retried, when the mode is switched on again.
    if (!same || (!reading && state_.local_project_tree.empty() && !state_.local_project_files_error))
        load_local_project_files(at->path, cx);
    // If a listing is running, its completion refreshes the tree, so doing it here would only work
    // on an empty one.
    if (!state_.local_project_files_loading)
        refresh_tree_text_search(page, cx);
    cx.notify();
}

// Passing null deselects. Choosing the file already selected, judged by path, does nothing.
// Otherwise the previous file's previews, notice and comment state are cleared before a new read
// starts, so nothing of the old file shows beside the new name.
void ChangesTab::set_selected_local_project_file(
    Page& page, std::shared_ptr<const GithubPrLocalProjectFile> file, PageContext& cx)
{
    const auto& current = state_.selected_local_project_file;
    if ((!file && !current) || (file && current && file->path == current->path))
        return;
    state_.selected_local_project_file = std::move(file);
    if (state_.selected_file)
        set_selected_file(page, nullptr, cx);
    state_.selected_file_path.reset();
    state_.active_review_comment_id.reset();
    state_.visible_review_comment_ids.clear();
    const auto& selected = state_.selected_local_project_file;
    // The preview mode carries over only between files that can be previewed, Markdown or SVG.
    if (!selected || !(is_markdown_path(selected->path) || is_svg_path(selected->path)))
        state_.markdown_preview = false;
    state_.binary_preview.reset();
    state_.image_preview = {};
    state_.svg_preview.reset();
    state_.svg_preview_source.reset();
    state_.svg_preview_task = {};
    state_.file_notice.reset();
    // If file A takes number 5 and B is then chosen, B takes 6, and A's late result no longer
    // matches.
    const std::uint64_t generation = ++state_.local_project_file_generation;
    state_.local_project_file_task = {};

    // The selection is kept here, with a notice in place of content, because there is no root to
    // read from.
    if (selected && !state_.local_project_root) {
        state_.file_loading = false;
        state_.file_notice = "Local project unavailable";
        show_empty_diff(cx);
        cx.notify();
        return;
    }
    if (!selected) {
        state_.file_loading = false;
        show_empty_diff(cx);
        sync_diff_view(cx);
        cx.notify();
        return;
    }
    // Copied because selected refers to live state, which can change before the background read
    // ends.
    const std::string path = selected->path;
    // Keeps the tree in step when the choice was made elsewhere; it scrolls only if the tree has
    // such an item.
    tree_state_.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        if (state.select_item(path, tcx))
            state.scroll_to_selected();
    });
    state_.file_loading = true;
    show_empty_diff(cx);
    const std::filesystem::path root = *state_.local_project_root;
    state_.local_project_file_task = gui::spawn_blocking([root, path] {
        return read_local_file(root, path);
    }).then(cx.weak_entity(), [root, path, generation](Page& page, LocalFileRead read, PageContext& cx) {
        // Every condition must still hold, or the result belongs to an earlier choice or another
        // clone and would overwrite what is shown now.
        if (page.changes_tab().state_.local_project_file_generation != generation
            || !page.changes_tab().state_.local_project_root
            || !same_path(*page.changes_tab().state_.local_project_root, root)
            || !page.changes_tab().state_.selected_local_project_file
            || page.changes_tab().state_.selected_local_project_file->path != path)
            return;
        // An oversized file arrives with empty text and a notice, so the editor is loaded empty
        // and the notice explains why.
        page.changes_tab().load_local_project_snapshot_into_diff_editor(path, read.text, cx);
        page.changes_tab().state_.binary_preview = build_binary_preview(path, read.bytes);
        if (page.changes_tab().state_.binary_preview)
            page.changes_tab().start_image_preview(cx);
        page.changes_tab().state_.file_loading = false;
        page.changes_tab().state_.file_notice = std::move(read.notice);
        page.changes_tab().sync_diff_view(cx);
        cx.notify();
    });
    cx.notify();
}

// Called from the read's completion once its checks have passed, so it replaces the editor without
// checking the selection itself.
void ChangesTab::load_local_project_snapshot_into_diff_editor(
    const std::string& path, const std::string& text, PageContext& cx)
{
    // A fresh editor per file, so the language follows its name; an unchanged file takes
    // no review comments.
    diff_editor_
        = editor::Editor::new_snapshot("", syntax::languages::detect_language_name_for_path(path), std::nullopt, cx);
    // The recorded path and the handlers flag described the editor just replaced. Left as they
    // were, they would claim a diff and comment handlers that the new one doesn't have.
    state_.diff_editor_path.reset();
    state_.review_comment_handlers_installed = false;
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        editor.load_readonly_snapshot(text, std::nullopt, ecx);
    });
}

} // namespace workspace::github_pr_details_page
