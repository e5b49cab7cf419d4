// A file as it was in a commit, shown in the diff area read-only with the commit's diff
// against its first parent. Loaded on the blocking pool; the area keeps what it shows
// until the file is there, and a later open of any file wins.

#include "pages/git_page/diff_area.h"

#include "git/history.h"
#include "git/patch.h"
#include "kit/list.h"
#include "pages/git_page/diff_area_parts.h"
#include "syntax/languages.h"

namespace workspace::git_page {
namespace {

using namespace diff_area_detail;

} // namespace

// What the pool hands back: the text, the diff when the patch could be read, and the
// bytes when the file is not text.
struct HistoryFileLoad {
    std::string text;
    std::optional<git::diff::DiffSet> diffs;
    std::optional<std::string> binary_content;
};

namespace {

std::optional<HistoryFileLoad> load_history_file(const HistoryFileRequest& request)
{
    auto loaded = git::history::load_commit_file_diff(request.repo_root, request.commit_id, request.path);
    if (!loaded)
        return std::nullopt;
    HistoryFileLoad out;
    out.text = std::move(loaded->content_text);
    out.binary_content = std::move(loaded->binary_content);
    if (!kit::trim_query(loaded->patch).empty())
        if (auto diffs = git::diff::diff_set_from_patch(loaded->patch))
            out.diffs = std::move(*diffs);
    return out;
}

} // namespace

void DiffArea::open_history_file(const HistoryFileRequest& request, gui::Window& window, gui::Context<DiffArea>& cx)
{
    if (!has_unsaved_edits(cx)) {
        open_history_file_now(request, cx);
        return;
    }
    ask_unsaved(window, cx, [weak = self_, request](UnsavedChoice choice, gui::App& app) {
        if (choice == UnsavedChoice::Cancel)
            return;
        (void)weak.update(
            app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { area.open_history_file_now(request, cx); });
    });
}

void DiffArea::open_history_file_now(const HistoryFileRequest& request, gui::Context<DiffArea>& cx)
{
    if (request.repo_root.empty())
        return;
    // Supersedes an open of a working-tree file still loading, and any earlier history
    // file.
    const uint64_t generation = ++file_load_generation_;
    file_load_task_ = gui::spawn_blocking([request] { return load_history_file(request); })
                          .then(cx.weak_entity(),
                              [request, generation](
                                  DiffArea& area, std::optional<HistoryFileLoad> load, gui::Context<DiffArea>& cx) {
                                  if (generation != area.file_load_generation_ || !load)
                                      return;
                                  area.apply_history_load(request, std::move(*load), cx);
                              });
}

void DiffArea::apply_history_load(const HistoryFileRequest& request, HistoryFileLoad load, gui::Context<DiffArea>& cx)
{
    clear_shown_content();
    repo_root_ = request.repo_root;
    selected_file_ = request.path;
    history_commit_ = request.commit_id;
    pending_conflict_reveal_.reset();
    asked_about_missing_.reset();
    after_save_ = nullptr;
    if (!previewable_path(request.path))
        markdown_preview_ = false;

    auto editor = editor::Editor::new_snapshot(
        load.text, syntax::languages::detect_language_name_for_path(request.path), std::move(load.diffs), cx);
    binary_preview_ = build_binary_preview(request.path, std::move(load.binary_content));
    const bool split = effective_diff_view_for_path(request.path);
    const bool ignore = ignore_whitespace_;
    editor.update(cx, [&](editor::Editor& e, gui::Context<editor::Editor>& ecx) {
        e.set_diff_view_mode(split ? editor::DiffViewMode::Split : editor::DiffViewMode::Inline);
        e.set_ignore_whitespace(ignore);
        ecx.notify();
    });
    start_image_decode(cx);
    show_editor(editor, cx);
    tell_host(cx, [path = selected_file_](DiffAreaHost& host) {
        host.selected_file_changed(path);
        host.diff_context_changed();
    });
    cx.notify();
}

} // namespace workspace::git_page
