// The Code tab's state: loading the tree of the effective branch, selecting a file (also
// one a link names), its contents fetched once per path and tree load, the SVG preview
// and the file search.

#include "pages/github_repo_page/github_repo_page.h"

#include "pages/github_shared/text_helpers.h"
#include "syntax/languages.h"
#include "workspace/common/file_preview.h"
#include "workspace/core/unicode_text.h"
#include "workspace/palette/file_search_palette.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;

// Larger SVG documents are not rendered for a preview.
constexpr std::int64_t kMaxPreviewPixels = 32'000'000;
// 8 × 1,048,576 = 8,388,608 bytes; a text of exactly this size is still rendered.
constexpr std::size_t kMaxSvgBytes = std::size_t(8) << 20;

// The kinds of file for which the preview can be switched on. render_code_header repeats this test
// for its button, so the two have to change together.
bool previewable(std::string_view path)
{
    return is_markdown_path(path) || is_svg_path(path);
}

bool blank(std::string_view text)
{
    return trim_unicode_whitespace(text).empty();
}

} // namespace

// Replaces the text of the current editor only. When another file is shown,
// replace_code_editor_for has to run first, or the text lands in the editor made for the old path.
void GithubRepoPage::show_code_text(std::string_view text, PageContext& cx)
{
    code_editor.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        editor.load_readonly_snapshot(text, std::nullopt, ecx);
    });
}

// Selecting the path the editor was made for keeps that editor. reset_code_state leaves
// code_editor_path_ alone, so a reload that returns to the same file only loads its text again.
void GithubRepoPage::replace_code_editor_for(const std::string& path, PageContext& cx)
{
    if (code_editor_path_ == path)
        return;
    // A new editor per path, so the language follows the file's name.
    code_editor
        = editor::Editor::new_snapshot("", syntax::languages::detect_language_name_for_path(path), std::nullopt, cx);
    code_editor_path_ = path;
}

// Puts the tab back to its empty state and makes running fetches stale. The new CodeState replaces
// everything in code, pending_path and the file cache included, so callers save what they want to
// keep beforehand.
void GithubRepoPage::reset_code_state(PageContext& cx)
{
    ++code_generation;
    // The rows and files of a 100,000-file tree took the UI thread over 100 ms to free,
    // so the background pool frees them.
    CodeFilesByPath files = std::move(code.files_by_path);
    // The files were moved out above; otherwise this assignment would destroy them here, on the UI
    // thread.
    code = CodeState {};
    std::vector<kit::TreeItem> items;
    code_tree_state.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        // Hands back the old rows instead of dropping them, so they can be freed on the pool as
        // well.
        items = state.exchange_items({}, tcx);
        state.clear_selection(tcx);
    });
    if (!files.empty() || !items.empty())
        gui::spawn_background([files = std::move(files), items = std::move(items)]() mutable {
            // Clearing inside the body frees the contents where the work runs, not wherever the
            // closure is later destroyed; the lambda is mutable for this.
            files.clear();
            items.clear();
        }).detach();
    show_code_text("", cx);
}

// May be called repeatedly: it returns while a load runs, once files are held, or until the
// repository's details are known. A failed load leaves no files behind, so a later call fetches
// again.
void GithubRepoPage::load_code_tree_if_needed(PageContext& cx)
{
    if ((active_tab != kOverviewTab && active_tab != kCodeTab) || code.tree_loading || code.tree_task.is_active()
        || !code.files_by_path.empty() || !repository_details)
        return;
    const std::optional<std::string> branch = effective_branch();
    if (!branch || blank(owner) || blank(repo))
        return;
    // Carried across the reset, which would otherwise lose the path a link asked for.
    std::optional<std::string> pending = std::move(code.pending_path);
    reset_code_state(cx); // raises the generation: answers in flight are stale
    code.pending_path = std::move(pending);
    // Set after the reset, which replaces the whole state and this flag with it.
    code.tree_loading = true;
    const std::uint64_t generation = code_generation;
    // The rows of a large tree are built on the pool too, so the answer costs the UI
    // thread only their hand-over.
    code.tree_task
        = gui::spawn_blocking([client = api_client_, o = owner, r = repo, b = *branch] {
              // The work on the pool uses only the captured copies, never the page, which belongs
              // to the UI thread.
              auto tree = client.fetch_github_repository_tree(o, r, b);
              if (!tree)
                  return api::ApiResult<RepoCodeTree>(std::unexpected(std::move(tree.error())));
              return api::ApiResult<RepoCodeTree>(build_repo_code_tree_items(code_files_from_tree(std::move(*tree))));
          })
              .then(cx.weak_entity(),
                  [generation, o = owner, r = repo, b = *branch](
                      Page& page, api::ApiResult<RepoCodeTree> result, PageContext& cx) {
                      // An answer counts only for the repository, generation and branch it was
                      // asked for. If it was started at generation 4 and a reload has since raised
                      // the number to 5, it returns here without touching the flags, which now
                      // belong to the newer load.
                      if (!page.shows(o, r) || page.code_generation != generation || page.effective_branch() != b)
                          return;
                      // Both are cleared on success and on failure, since either one set would
                      // stop load_code_tree_if_needed from loading again.
                      page.code.tree_task = {};
                      page.code.tree_loading = false;
                      if (!result) {
                          page.code.files_by_path.clear();
                          page.code.selected_file.reset();
                          page.code.selected_path.reset();
                          page.code_tree_state.update(cx, [](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
                              state.set_items({}, tcx);
                              state.clear_selection(tcx);
                          });
                          const std::string text = result.error().to_string();
                          // An error that reads as unauthorized is shown as one fixed message;
                          // others appear in their own words.
                          page.code.tree_error = github_shared::is_unauthorized_error_message(text)
                              ? std::string(kAuthenticationRequired)
                              : text;
                          cx.notify();
                          return;
                      }
                      RepoCodeTree& tree = *result;
                      page.code.files_by_path = std::move(tree.files_by_path);
                      // The count behind the note that render_code_sidebar puts above the tree.
                      page.code.tree_cut_paths = tree.cut_paths;
                      page.code.selected_path.reset();
                      page.code_tree_state.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
                          state.set_items(std::move(tree.items), tcx);
                          state.clear_selection(tcx);
                      });
                      page.code.tree_error.reset();
                      // Comes after the files and the rows are in place: it looks the path up in
                      // the first and selects it in the second.
                      page.open_pending_code_path(cx);
                      cx.notify();
                  });
    cx.notify();
}

// Opens the file remembered while the tree was loading. The path is taken out whether or not it is
// found, so it is tried once per load; without a match nothing is selected and no error appears.
void GithubRepoPage::open_pending_code_path(PageContext& cx)
{
    std::optional<std::string> pending = std::exchange(code.pending_path, std::nullopt);
    CodeFileRef file = pending ? find_code_file_for_repo_path(*pending) : nullptr;
    if (!file)
        return;
    code_tree_state.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        if (state.select_item(file->path, tcx))
            state.scroll_to_selected();
    });
    set_selected_code_file(std::move(file), cx);
}

// The common way to show a file, whether it was clicked, reached by keys, linked or searched for.
// It shows cached contents at once, otherwise it shows the loading state and starts a fetch, or
// waits for the one already running for that path. A null file clears the view.
void GithubRepoPage::set_selected_code_file(CodeFileRef file, PageContext& cx)
{
    // Compares with selected_file, not selected_path: follow_tree_selection sets the path a frame
    // ahead of this call, and a test on the path would then skip the change.
    if ((!file && !code.selected_file) || (file && code.selected_file && file->path == code.selected_file->path))
        return;
    code.selected_file = file;
    code.selected_path = file ? std::optional(file->path) : std::nullopt;
    // The preview stays on when moving between Markdown and SVG files and goes off for any other
    // file.
    if (!file || !previewable(file->path))
        code.preview_enabled = false;
    // The old picture must not appear under the new file. Clearing the remembered source also
    // makes update_code_svg_preview render again, even if both files have the same text.
    code.svg_preview.reset();
    code.svg_preview_source.reset();
    code.svg_preview_task = {};
    if (!file) {
        code.file_loading = false;
        code.file_error.reset();
        show_code_text("", cx);
        cx.notify();
        return;
    }
    // Before any show_code_text below, so that the text goes into the editor with this file's
    // language.
    replace_code_editor_for(file->path, cx);
    code_tree_state.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        const kit::TreeEntry* entry = state.selected_entry();
        // A row that was clicked or reached by keys is already selected, and returning here leaves
        // the scroll position alone.
        if (entry && entry->id() == file->path)
            return;
        if (state.select_item(file->path, tcx))
            state.scroll_to_selected();
    });
    // An entry without a value means the fetch succeeded but gave no contents; it is remembered,
    // so the file is not asked for again. A failed fetch leaves no entry, and selecting the file
    // later tries once more.
    if (auto cached = code.file_contents.find(file->path); cached != code.file_contents.end()) {
        code.file_loading = false;
        if (cached->second) {
            code.file_error.reset();
            show_code_text(*cached->second, cx);
        } else {
            code.file_error = "File contents unavailable";
            show_code_text("", cx);
        }
        cx.notify();
        return;
    }
    code.file_loading = true;
    code.file_error.reset();
    show_code_text("", cx);
    // Going from file A to B and back while A is still loading starts no second request: the
    // running one sees that A is selected when it ends and shows its text.
    if (!code.file_tasks.contains(file->path))
        fetch_code_file_content(file, cx);
    cx.notify();
}

// Fetches one file for the current branch. Tasks are kept by path, so several files can load side
// by side, and an answer for a file no longer shown still fills the cache.
void GithubRepoPage::fetch_code_file_content(const CodeFileRef& file, PageContext& cx)
{
    const std::optional<std::string> branch = effective_branch();
    if (!branch)
        return;
    const std::uint64_t generation = code_generation;
    code.file_tasks[file->path]
        = gui::spawn_blocking([client = api_client_, o = owner, r = repo, p = file->path, b = *branch] {
              return client.fetch_github_file_content(o, r, p, b);
          })
              .then(cx.weak_entity(),
                  [generation, o = owner, r = repo, p = file->path, b = *branch](
                      Page& page, api::ApiResult<std::optional<std::string>> result, PageContext& cx) {
                      if (!page.shows(o, r) || page.code_generation != generation || page.effective_branch() != b)
                          return;
                      // Done only after the check for stale answers, so a late one cannot remove
                      // the task a newer load keeps under the same path.
                      page.code.file_tasks.erase(p);
                      // The loading flag, the error and the editor belong to the selected file, so
                      // an answer for another one must leave them alone.
                      const bool shown = page.code.selected_path == p;
                      if (!result) {
                          if (shown) {
                              page.code.file_loading = false;
                              page.code.file_error = "Failed to load file contents";
                              page.show_code_text("", cx);
                          }
                          cx.notify();
                          return;
                      }
                      // Stored even when another file is shown, so coming back to this one needs
                      // no request.
                      auto& cached = page.code.file_contents[p] = std::move(*result);
                      if (shown) {
                          page.code.file_loading = false;
                          if (cached) {
                              page.code.file_error.reset();
                              page.show_code_text(*cached, cx);
                          } else {
                              page.code.file_error = "File contents unavailable";
                              page.show_code_text("", cx);
                          }
                      }
                      cx.notify();
                  });
}

// With a tree loaded, the file is selected at once. Otherwise the path is kept in pending_path and
// opened by the tree's answer.
void GithubRepoPage::open_code_path(std::string path, gui::Window& window, PageContext& cx)
{
    if (!code.files_by_path.empty()) {
        const bool found = select_code_file_by_repo_path(path, cx);
        code.pending_path.reset();
        set_active_tab(kCodeTab, window, cx);
        if (!found) {
            // No file is selected here, yet the message is still seen, because render_code_content
            // tests file_error before it looks for a selected file.
            code.selected_file.reset();
            code.selected_path.reset();
            code.file_loading = false;
            code.file_error = "File not found: " + path;
            show_code_text("", cx);
            cx.notify();
        }
        return;
    }
    // Stored before the tab switch and the load, so that the load finds it and carries it over its
    // reset.
    code.pending_path = path;
    set_active_tab(kCodeTab, window, cx);
    load_code_tree_if_needed(cx);
    // The load answers later, so normally there are still no files here and pending_path stays for
    // open_pending_code_path.
    if (!code.files_by_path.empty() && select_code_file_by_repo_path(path, cx))
        code.pending_path.reset();
}

void GithubRepoPage::reload_code_tree(PageContext& cx)
{
    // Copied before the reset clears it. As the pending path it makes the same file open again,
    // with fresh contents, if the new tree still has it.
    std::optional<std::string> keep = code.selected_path;
    reset_code_state(cx);
    code.pending_path = std::move(keep);
    load_code_tree_if_needed(cx);
}

CodeFileRef GithubRepoPage::find_code_file_for_repo_path(std::string_view path) const
{
    return github_repo_page::find_code_file_for_repo_path(code.files_by_path, path);
}

// Returns false and changes nothing when no file matches, which leaves the caller to decide on an
// error. The row is selected first, so set_selected_code_file finds it in place and does not
// select it again.
bool GithubRepoPage::select_code_file_by_repo_path(std::string_view path, PageContext& cx)
{
    CodeFileRef file = find_code_file_for_repo_path(path);
    if (!file)
        return false;
    code_tree_state.update(cx, [&](kit::TreeState& state, gui::Context<kit::TreeState>& tcx) {
        if (state.select_item(file->path, tcx))
            state.scroll_to_selected();
    });
    set_selected_code_file(std::move(file), cx);
    return true;
}

void GithubRepoPage::select_code_file_from_palette(std::string_view path, PageContext& cx)
{
    (void)select_code_file_by_repo_path(to_utf8_lossy(path), cx);
}

// Only flips the flag and asks for a redraw; the preview itself is made while drawing.
void GithubRepoPage::toggle_code_preview(PageContext& cx)
{
    if (!code.selected_file || !previewable(code.selected_file->path))
        return;
    code.preview_enabled = !code.preview_enabled;
    cx.notify();
}

// Called on each draw of an SVG preview, so it has to be cheap in effect: it starts work only when
// the editor's text differs from the one last handled.
void GithubRepoPage::update_code_svg_preview(PageContext& cx)
{
    if (!code.preview_enabled || !code.selected_file || !is_svg_path(code.selected_file->path))
        return;
    const editor::Document& document = code_editor.read(cx).document();
    std::string text = document.slice_to_string(0, document.len());
    if (code.svg_preview_source == text)
        return;
    // Remembered before the size test, so a text that is too large is also dealt with once and not
    // on every draw.
    code.svg_preview_source = text;
    if (text.size() > kMaxSvgBytes) {
        // The task of an earlier text is let go too, as the message now stands for the current
        // one.
        code.svg_preview_task = {};
        code.svg_preview = SvgPreview { std::string("The SVG is too large to preview.") };
        return;
    }
    // Rendered from the text alone: the renderer loads nothing from outside the document.
    code.svg_preview_task = gui::spawn_background([text = std::move(text)] {
        return gui::Image::decode(text, 1.0f, kMaxPreviewPixels);
    }).then(cx.weak_entity(), [](Page& page, Result<gui::Image> image, PageContext& cx) {
        // Holds either a picture or a message; the view tells them apart by the type stored. An
        // error with an empty chain gets a general text.
        if (image)
            page.code.svg_preview = SvgPreview { std::make_shared<const gui::Image>(std::move(*image)) };
        else
            page.code.svg_preview = SvgPreview { image.error().chain().empty() ? std::string("Unable to render SVG")
                                                                               : image.error().chain().front() };
        cx.notify();
    });
}

// ---- the file search ----

palette::PageFileSearch GithubRepoPage::code_file_search() const
{
    // Stays empty away from the Code tab and before a tree is loaded.
    palette::PageFileSearch offer;
    if (active_tab != kCodeTab || code.files_by_path.empty())
        return offer;
    offer.entries.reserve(code.files_by_path.size());
    for (const auto& [path, file] : code.files_by_path) {
        std::string label = path;
        // Line breaks are removed from the label only. A file named "a\nb.txt" is listed as
        // "ab.txt", while path keeps the real name needed to find it.
        std::erase_if(label, [](char c) { return c == '\n' || c == '\r'; });
        offer.entries.push_back({ .label = std::move(label), .path = path });
    }
    offer.sort = true;
    offer.on_open = ui::search_file_palette::make_open_handler(
        [weak = self_](std::string path, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { page.select_code_file_from_palette(path, cx); });
            // Selecting a file may have replaced code_editor, so the page is read again on the
            // next frame and the focus goes to the editor that is current then.
            window.on_next_frame([weak](gui::Window& window, gui::App& app) {
                if (auto page = weak.upgrade())
                    page->read(app).code_editor.read(app).focus_handle().focus(window);
            });
            return ui::search_file_palette::SearchFileResult {};
        });
    return offer;
}

void GithubRepoPage::show_file_search_action(gui::Window& window, PageContext& cx)
{
    palette::PageFileSearch offer = code_file_search();
    file_search_palette::open_file_search_palette(
        window, cx, std::move(offer.entries), std::move(offer.on_open), offer.sort);
}

} // namespace workspace::github_repo_page
