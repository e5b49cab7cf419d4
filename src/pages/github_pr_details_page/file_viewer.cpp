// The Changes tab's file viewer: the changed files loaded per pull request or commit, a
// selected file's versions or image fetched once per path and cached, the diff put into a
// read-only editor made for that path, and the split, whitespace and preview toggles.

#include "pages/github_pr_details_page/changes_tab.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include "syntax/languages.h"
#include "workspace/config/app_settings.h"
#include "workspace/config/config_store.h"

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using Kind = FilePreviewKind::Kind;

// Larger images and SVG documents are not decoded for a preview.
constexpr std::int64_t kMaxPreviewPixels = 32'000'000;
// Shifting 8 left by 20 bits gives 8,388,608 bytes. The check in update_svg_preview uses >, so a
// document of exactly that size is still decoded.
constexpr std::size_t kMaxSvgBytes = std::size_t(8) << 20;

// True for the kinds shown as text in the editor. maybe_fetch_file_contents returns early for the
// others, so raster images and plain binaries get no entry in file_contents.
bool fetches_text(std::string_view path)
{
    const Kind kind = file_preview_kind(path).kind;
    return kind == Kind::Text || kind == Kind::Markdown || kind == Kind::Svg;
}

// Guards the preview toggle, which covers Markdown and SVG only. Raster images need no toggle:
// they are shown through binary_preview as soon as their bytes are there.
bool previewable(std::string_view path)
{
    return is_markdown_path(path) || is_svg_path(path);
}

// Turns a decode result into the state the preview draws. A decoded image is moved into a shared
// constant one; a failure keeps the first message of the error chain, and the fallback text is
// used only when that chain is empty.
GithubPrRenderedPreview rendered(Result<gui::Image> image, std::string_view fallback)
{
    if (image)
        return { GithubPrRenderedPreview::State::Rendered, std::make_shared<const gui::Image>(std::move(*image)), {} };
    const auto& chain = image.error().chain();
    return { GithubPrRenderedPreview::State::Failed, nullptr, chain.empty() ? std::string(fallback) : chain.front() };
}

} // namespace

// ---- the changed files ----

void ChangesTab::fetch_pull_request_files_for_context(
    Page& page, const std::string& owner, const std::string& repo, std::uint64_t number, PageContext& cx)
{
    // The number is captured by the completion below. If fetch 5 starts while fetch 4 is still
    // running, the result of 4 finds 5 in the state and is dropped, so a slow old answer cannot
    // replace the newer list.
    const std::uint64_t generation = ++state_.files_generation;
    const std::optional<std::string> commit = page.record().commit_filter;
    // The client, the names and the commit filter are captured by value, so the blocking job reads
    // nothing from the page while the page goes on changing.
    state_.files_task = gui::spawn_blocking([client = page.api_client(), owner, repo, number, commit] {
        return client.fetch_pull_request_files(owner, repo, number, commit);
    })
                            .then(cx.weak_entity(),
                                [generation](Page& page, api::ApiResult<std::vector<api::GithubPullRequestFile>> result,
                                    PageContext& cx) {
                                    if (generation != page.changes_tab().state_.files_generation)
                                        return; // a newer fetch is under way and ends the loading
                                    page.changes_tab().state_.files_task = {};
                                    page.changes_tab().state_.files_loading = false;
                                    // On failure the old list and its contents are cleared before
                                    // the search refresh, because the refresh rebuilds the tree
                                    // from changed_files and would otherwise list files of the
                                    // earlier load again.
                                    if (!result) {
                                        const std::string text = result.error().summary();
                                        page.changes_tab().state_.files_error = text;
                                        page.changes_tab().state_.changed_files.clear();
                                        page.changes_tab().state_.file_contents.clear();
                                        page.changes_tab().state_.file_content_fetches.clear();
                                        page.changes_tab().refresh_tree_text_search(page, cx);
                                        page.add_pr_breadcrumb("Load PR files failed");
                                        page.record_pr_error("github.pr.files", text);
                                        cx.notify();
                                        return;
                                    }
                                    page.changes_tab().state_.files_error.reset();
                                    // An ordered map by path: search_scope_paths hands out its
                                    // keys as a sorted list, and both the merge with the clone's
                                    // files and the binary search in the tree rebuild depend on
                                    // that order.
                                    std::map<std::string, std::shared_ptr<const GithubPrFileDiff>> files;
                                    for (const auto& file : *result) {
                                        auto diff = file_from_api(file);
                                        // std::move is only a cast here, so diff->path can still
                                        // be read as the key; the pointer is taken over when the
                                        // map stores it. A path listed twice keeps its last entry.
                                        files.insert_or_assign(diff->path, std::move(diff));
                                    }
                                    // Must be in place before the refresh, which takes the search
                                    // scope, the tree rows and the file to select from
                                    // changed_files.
                                    page.changes_tab().state_.changed_files = std::move(files);
                                    // The content caches stay: the refs did not change since the last reset.
                                    page.changes_tab().refresh_tree_text_search(page, cx);
                                    page.changes_tab().prefetch_overview_root_review_comment_files(page, cx);
                                    page.add_pr_breadcrumb("Load PR files succeeded");
                                    cx.notify();
                                });
}

// Drops what was loaded for the previous refs, then fetches the list anew; files_loading stays set
// until the completion clears it. pending_tree_path is left alone here, so a path a caller stored
// beforehand can be selected again when the tree is rebuilt.
void ChangesTab::reload_files_for_current_pull_request(Page& page, PageContext& cx)
{
    if (!page.current_pr())
        return;
    state_.files_loading = true;
    state_.file_loading = false;
    state_.file_notice.reset();
    state_.files_error.reset();
    tree_state_.update(cx, [](kit::TreeState& tree, auto& tcx) { tree.set_items({}, tcx); });
    state_.changed_files.clear();
    state_.clear_file_caches();
    state_.binary_preview.reset();
    // Reset directly because set_selected_file(nullptr) returns early when no changed file is
    // held, and would then leave an old path behind.
    state_.selected_file_path.reset();
    set_selected_file(page, nullptr, cx);
    sync_review_comments(page, cx);
    // A copy, so the owner and repo strings passed on by reference do not depend on the page's own
    // record during the call.
    const CurrentPrContext context = *page.current_pr();
    fetch_pull_request_files_for_context(page, context.owner, context.repo, context.number, cx);
    cx.notify();
}

void ChangesTab::reset_for_load(Page& page, std::optional<std::uint64_t> review_comment_link, PageContext& cx)
{
    state_.reset_for_load(review_comment_link);
    set_selected_file(page, nullptr, cx);
    // set_selected_file returns before touching the editor when no file is selected any more, so
    // the editor is emptied by its own call.
    show_empty_diff(cx);
    tree_state_.update(cx, [](kit::TreeState& tree, auto& tcx) { tree.set_items({}, tcx); });
}

void ChangesTab::reload_files_keeping_selection(Page& page, PageContext& cx)
{
    // Has to be saved first, since the reload clears the selection. When the new list arrives,
    // sync_changes_tree_state selects this path if it is still visible, else the first file of the
    // tree.
    state_.pending_tree_path = selected_tree_path();
    reload_files_for_current_pull_request(page, cx);
}

void ChangesTab::reselect_after_load(std::optional<std::string> path)
{
    // A path that is already pending wins over the one given here, and an empty argument changes
    // nothing.
    if (path && !state_.pending_tree_path)
        state_.pending_tree_path = std::move(path);
}

void ChangesTab::use_diff_settings(bool split_view, bool hide_whitespace)
{
    // Only stores the two values. They take effect at the next sync_diff_view and the next diff
    // built from file contents; nothing is redrawn or written to the settings here.
    state_.split_diff_view = split_view;
    state_.hide_whitespace = hide_whitespace;
}

std::optional<GithubPrDiffRefs> ChangesTab::resolve_diff_refs(const Page& page) const
{
    // Gives nothing while the refs cannot be worked out from the details and commits. Both
    // fetchers then return without starting, and the file stays in its loading state until a later
    // call to maybe_fetch_selected_file_contents.
    return github_pr_details_page::resolve_diff_refs(
        page.record().details, page.record().commits_by_sha, page.record().commit_filter);
}

// ---- selection ----

void ChangesTab::show_empty_diff(PageContext& cx)
{
    // Empties the current editor without replacing it, so diff_editor_path stays valid and a later
    // load for the same path goes into the same editor.
    diff_editor_.update(cx, [](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        editor.load_readonly_snapshot("", std::nullopt, ecx);
    });
}

void ChangesTab::replace_diff_editor_for(Page& page, const std::string& path, PageContext& cx)
{
    // The same path keeps its editor along with the handlers already installed on it.
    if (state_.diff_editor_path == path)
        return;
    // A new editor per path, so the language follows the file's name.
    diff_editor_
        = editor::Editor::new_snapshot("", syntax::languages::detect_language_name_for_path(path), std::nullopt, cx);
    state_.diff_editor_path = path;
    // A new editor holds no handlers: it gets them only while comments are allowed.
    state_.review_comment_handlers_installed = !page.record().commit_filter;
    if (state_.review_comment_handlers_installed)
        install_diff_editor_review_comment_handlers(page, cx);
}

// Switches the viewer to a changed file, or to nothing when the file is null. The state of the
// previous file is reset first. Then a cached file is drawn at once, while a missing one leaves
// the editor empty and starts a fetch, whose completion compares its key with selected_file_path
// before it touches the view.
void ChangesTab::set_selected_file(Page& page, std::shared_ptr<const GithubPrFileDiff> file, PageContext& cx)
{
    if (!file && !state_.selected_file)
        return;
    // Compared by path, not by pointer: a new diff object for the shown path does not redraw it. A
    // caller that wants a fresh load clears the selection first, as
    // reload_files_for_current_pull_request does.
    if (file && state_.selected_file && file->path == state_.selected_file->path)
        return;
    // One file is shown: a changed file replaces an unchanged one and its read.
    if (file && state_.selected_local_project_file) {
        state_.selected_local_project_file.reset();
        state_.local_project_file_task = {};
        ++state_.local_project_file_generation;
    }
    state_.selected_file = std::move(file);
    state_.selected_file_path
        = state_.selected_file ? std::optional(state_.selected_file->path) : std::optional<std::string>();
    state_.active_review_comment_id.reset();
    state_.visible_review_comment_ids.clear();
    if (page.current_pr())
        sentry_context::sync_github_pr_context(page.current_pr()->owner, page.current_pr()->repo,
            page.current_pr()->number, state_.selected_file_path, page.active_tab());
    sentry_context::Data data;
    if (state_.selected_file_path)
        data["selected_file"] = nlohmann::json(*state_.selected_file_path);
    page.add_pr_breadcrumb("Selected PR file changed", std::move(data));

    const auto& path = state_.selected_file_path;
    // Preview mode carries over between previewable files and ends at others: going from README.md
    // to logo.svg keeps it, going on to main.cpp turns it off.
    if (!path || !previewable(*path))
        state_.markdown_preview = false;
    state_.binary_preview.reset();
    state_.image_preview = {};
    state_.image_preview_task = {};
    // A render of the previous file still in flight must not land in this file's preview.
    state_.svg_preview.reset();
    // Cleared together with the rendered image. update_svg_preview skips a text equal to this
    // source, so a leftover value would stop the same text from being rendered again.
    state_.svg_preview_source.reset();
    state_.svg_preview_task = {};

    if (!state_.selected_file) {
        state_.file_loading = false;
        state_.file_notice.reset();
        show_empty_diff(cx);
        sync_review_comments(page, cx);
        cx.notify();
        return;
    }
    // An own reference, so selected->path stays valid through the calls below even if one of them
    // changes the selection.
    const auto selected = state_.selected_file;
    // The order matters: a new editor has to be in place before sync_diff_view sets its mode and
    // before any text or diff is loaded into it.
    replace_diff_editor_for(page, selected->path, cx);
    sync_diff_view(cx);
    // file_loading still belongs to the previous selection here, so this call may already start
    // the fetch. The switch below then asks again, and the check for a running fetch turns that
    // second request into a no-op.
    sync_tree_selection(page, cx);

    // apply_full_diff hands the comments over itself. The flag keeps them from being synced a
    // second time at the end.
    bool comments_synced = false;
    switch (file_preview_kind(selected->path).kind) {
    case Kind::Text:
    case Kind::Markdown:
    case Kind::Svg:
        if (auto cached = state_.file_contents.find(selected->path); cached != state_.file_contents.end()) {
            state_.file_loading = false;
            // Both reads succeeded but neither side has contents. The entry stays cached, so
            // selecting the file again shows the notice without another request.
            if (!cached->second.base && !cached->second.head) {
                state_.file_notice = "File contents unavailable";
                show_empty_diff(cx);
            } else {
                state_.file_notice.reset();
                apply_full_diff(page, selected->path, cached->second, cx);
                comments_synced = true;
            }
        } else {
            state_.file_loading = true;
            state_.file_notice.reset();
            show_empty_diff(cx);
            maybe_fetch_selected_file_contents(page, cx);
        }
        break;
    case Kind::RasterImage:
        state_.file_notice.reset();
        show_empty_diff(cx);
        if (auto cached = state_.file_assets.find(selected->path); cached != state_.file_assets.end()) {
            // Set before the two calls below: start_image_preview takes the bytes from it, and
            // effective_split_view answers inline as long as it exists.
            state_.binary_preview = GithubPrBinaryPreview { cached->second };
            state_.file_loading = false;
            start_image_preview(cx);
            sync_diff_view(cx);
        } else {
            state_.file_loading = true;
            maybe_fetch_selected_file_contents(page, cx);
        }
        break;
    case Kind::Binary:
        state_.file_loading = false;
        state_.file_notice.reset();
        // A preview without an image still marks the file as binary: it forces the inline view and
        // blocks the split toggle, while start_image_preview would find nothing to decode.
        state_.binary_preview = GithubPrBinaryPreview {};
        show_empty_diff(cx);
        sync_diff_view(cx);
        break;
    }
    if (!comments_synced)
        sync_review_comments(page, cx);
    cx.notify();
}

void ChangesTab::maybe_fetch_selected_file_contents(Page& page, PageContext& cx)
{
    const auto file = state_.selected_file;
    // Nothing is fetched for the viewer while it is not shown; entering the Changes tab
    // fetches what the selection still waits for.
    if (!file || page.active_tab() != kChangesTab)
        return;
    switch (file_preview_kind(file->path).kind) {
    case Kind::RasterImage:
        maybe_fetch_file_asset(page, file, cx);
        break;
    case Kind::Binary:
        break;
    // Text, Markdown and SVG need both sides for a diff, unlike a raster image, which is read from
    // one side only.
    default:
        maybe_fetch_file_contents(page, file, cx);
        break;
    }
}

void ChangesTab::maybe_fetch_file_contents(
    Page& page, const std::shared_ptr<const GithubPrFileDiff>& file, PageContext& cx)
{
    if (!file || !fetches_text(file->path))
        return;
    // The file's own path is the key for the cache, for the running fetch and for the selection
    // check, whatever paths file_sides gives for the two sides.
    const std::string key = file->path;
    if (state_.file_contents.contains(key) || state_.file_content_fetches.contains(key))
        return;
    const auto refs = resolve_diff_refs(page);
    if (!refs)
        return; // fetched once the details are in
    const FileSides sides = file_sides(*file);
    using Side = api::ApiResult<std::optional<std::string>>;
    struct Fetched {
        Side base;
        Side head;
    };
    state_.file_content_fetches[key] = gui::spawn_blocking([client = page.api_client(), refs = *refs, sides] {
        // Both sides start as successful but empty. A side without a path is not requested and so
        // counts as absent, not as failed: with no base_path, contents.base is simply nullopt.
        Fetched fetched { Side(std::nullopt), Side(std::nullopt) };
        if (sides.base_path)
            fetched.base
                = client.fetch_github_file_content(refs.base_owner, refs.base_repo, *sides.base_path, refs.base_ref);
        if (sides.head_path)
            fetched.head
                = client.fetch_github_file_content(refs.head_owner, refs.head_repo, *sides.head_path, refs.head_ref);
        return fetched;
    }).then(cx.weak_entity(), [key](Page& page, Fetched fetched, PageContext& cx) {
        // Removed on success and failure alike. An entry left behind would make the check at the
        // top of maybe_fetch_file_contents refuse this path from then on.
        page.changes_tab().state_.file_content_fetches.erase(key);
        const bool selected = page.changes_tab().state_.selected_file_path == key;
        // One failed side discards both. A diff against a side that merely failed to load would
        // look like a file that was added or deleted as a whole.
        if (!fetched.base || !fetched.head) {
            // Nothing cached: the next selection fetches again.
            if (selected) {
                page.changes_tab().state_.file_loading = false;
                page.changes_tab().state_.file_notice = "Failed to load file contents";
            }
        } else {
            GithubPrFileContents contents { std::move(*fetched.base), std::move(*fetched.head) };
            // Cached even when another file has been selected meanwhile, so coming back to this
            // one needs no request. It is stored as a copy because contents is still used below.
            page.changes_tab().state_.file_contents.insert_or_assign(key, contents);
            if (selected && !contents.base && !contents.head) {
                page.changes_tab().state_.file_loading = false;
                page.changes_tab().state_.file_notice = "File contents unavailable";
            } else if (selected && page.changes_tab().state_.changed_files.contains(key)) {
                page.changes_tab().apply_full_diff(page, key, contents, cx);
            }
        }
        cx.notify();
    });
}

void ChangesTab::maybe_fetch_file_asset(
    Page& page, const std::shared_ptr<const GithubPrFileDiff>& file, PageContext& cx)
{
    if (!file)
        return;
    const std::string key = file->path;
    if (state_.file_assets.contains(key) || state_.file_asset_fetches.contains(key))
        return;
    const auto refs = resolve_diff_refs(page);
    if (!refs)
        return;
    // Only one version is previewed: a deleted file exists no more at the head, so it is read from
    // the base under its previous path if it has one. Files with another status are read from the
    // head under their current path.
    const bool removed = file->status == FileStatus::Deleted;
    const std::string owner = removed ? refs->base_owner : refs->head_owner;
    const std::string repo = removed ? refs->base_repo : refs->head_repo;
    const std::string ref = removed ? refs->base_ref : refs->head_ref;
    const std::string path = removed ? file->previous_path.value_or(file->path) : file->path;
    state_.file_asset_fetches[key] = gui::spawn_blocking([client = page.api_client(), owner, repo, path, ref] {
        return client.fetch_github_file_asset(owner, repo, path, ref);
    }).then(cx.weak_entity(), [key](Page& page, api::ApiResult<std::optional<std::string>> result, PageContext& cx) {
        page.changes_tab().state_.file_asset_fetches.erase(key);
        const bool selected = page.changes_tab().state_.selected_file_path == key;
        // A failure is reported only if the file is still selected, so it cannot put a notice on
        // another file. Nothing is cached, and a later selection fetches the asset again.
        auto fail = [&](std::string text) {
            if (!selected)
                return;
            page.changes_tab().state_.file_loading = false;
            page.changes_tab().state_.file_notice = std::move(text);
        };
        if (!result) {
            fail(result.error().summary());
        } else if (!*result) {
            fail("File preview unavailable");
        } else if (auto preview = build_binary_preview(key, *result); !preview) {
            fail("Unable to render file preview");
        } else {
            // The image is copied into the cache before the preview is moved into the state below;
            // after that move, preview must not be read.
            page.changes_tab().state_.file_assets.insert_or_assign(key, preview->image);
            if (selected) {
                page.changes_tab().state_.binary_preview = std::move(preview);
                page.changes_tab().state_.file_loading = false;
                page.changes_tab().state_.file_notice.reset();
                page.changes_tab().start_image_preview(cx);
                page.changes_tab().sync_diff_view(cx);
            }
        }
        cx.notify();
    });
}

// Shows loaded contents, from the cache or from a finished fetch: it ends the loading state,
// builds the diff with the current whitespace setting and loads the head text, then brings the
// view mode and the comments in line.
void ChangesTab::apply_full_diff(Page& page, const std::string&, const GithubPrFileContents& contents, PageContext& cx)
{
    state_.file_loading = false;
    state_.file_notice.reset();
    git::diff::DiffSet diffs = diff_set_for(contents, state_.hide_whitespace);
    // A removed file has no head: its lines all show as removed from an empty text.
    const std::string_view head = contents.head ? std::string_view(*contents.head) : std::string_view();
    // head is a view into contents, so contents must stay alive during the update. The diffs are
    // moved into the editor, so this callback can serve only one call.
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        editor.load_readonly_snapshot(head, std::move(diffs), ecx);
    });
    sync_diff_view(cx);
    // New diffs drop the editor's code cards: the comments go over again with them (and a
    // link waiting for this file is resolved).
    sync_review_comments(page, cx);
}

void ChangesTab::start_image_preview(PageContext& cx)
{
    // Reset first, so the image of an earlier file is not shown while the new one is being
    // decoded.
    state_.image_preview = {};
    state_.image_preview_task = {};
    if (!state_.binary_preview || !state_.binary_preview->image)
        return;
    // The job captures the image by itself and does not depend on binary_preview, which may be
    // reset when another file is selected.
    state_.image_preview_task = gui::spawn_background([image = state_.binary_preview->image] {
        // The pixel limit corresponds to, for example, 8000 by 4000. A decode error does not end
        // in an exception path here: it arrives as a Result, and rendered turns it into a message.
        return gui::Image::decode(image->bytes, 1.0f, kMaxPreviewPixels);
    }).then(cx.weak_entity(), [](Page& page, Result<gui::Image> image, PageContext& cx) {
        page.changes_tab().state_.image_preview = rendered(std::move(image), "Unable to render image preview");
        cx.notify();
    });
}

void ChangesTab::update_svg_preview(PageContext& cx)
{
    const auto path = selected_tree_path();
    if (!state_.markdown_preview || !path || !is_svg_path(*path))
        return;
    // The text is taken from the editor and not from file_contents, which holds only fetched files
    // of the pull request.
    const editor::Document& document = diff_editor_.read(cx).document();
    std::string text = document.slice_to_string(0, document.len());
    // Makes repeated calls cheap: a new render starts only when the text differs from the last one
    // handled. As the source is stored before the size check and the decode, an unchanged text
    // that failed is not tried again.
    if (state_.svg_preview_source == text)
        return;
    state_.svg_preview_source = text;
    if (text.size() > kMaxSvgBytes) {
        // Drops a render of an earlier text, so its result does not replace the message set next.
        state_.svg_preview_task = {};
        state_.svg_preview = GithubPrRenderedPreview { GithubPrRenderedPreview::State::Failed, nullptr,
            "The SVG is too large to preview." };
        return;
    }
    // Rendered from the text alone: the renderer loads nothing from outside the document.
    state_.svg_preview_task = gui::spawn_background([text = std::move(text)] {
        return gui::Image::decode(text, 1.0f, kMaxPreviewPixels);
    }).then(cx.weak_entity(), [](Page& page, Result<gui::Image> image, PageContext& cx) {
        page.changes_tab().state_.svg_preview = rendered(std::move(image), "Unable to render SVG");
        cx.notify();
    });
}

// ---- the toggles ----

bool ChangesTab::effective_split_view() const
{
    // Each check overrides the stored choice without changing it. With split_diff_view on, an
    // added file shows inline, and the next modified file is split again.
    if (state_.binary_preview)
        return false;
    const auto& file = state_.selected_file;
    if (!file && state_.selected_local_project_file)
        return false; // an unchanged file has no sides
    if (state_.markdown_preview && file && previewable(file->path))
        return false;
    if (file && (file->status == FileStatus::Added || file->status == FileStatus::Deleted))
        return false;
    return state_.split_diff_view;
}

void ChangesTab::sync_diff_view(PageContext& cx)
{
    const auto mode = effective_split_view() ? editor::DiffViewMode::Split : editor::DiffViewMode::Inline;
    diff_editor_.update(cx, [mode](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        // Without this check each call would notify the editor, even when its mode stays the same.
        if (editor.diff_view_mode() == mode)
            return;
        editor.set_diff_view_mode(mode);
        ecx.notify();
    });
}

void ChangesTab::toggle_diff_view(PageContext& cx)
{
    // This and the checks below match the cases in which effective_split_view forces the inline
    // view. Otherwise a click would change the saved setting with nothing to see.
    if (state_.binary_preview)
        return;
    const auto& file = state_.selected_file;
    if (!file && state_.selected_local_project_file)
        return; // an unchanged file has no sides to split
    if (file && (file->status == FileStatus::Added || file->status == FileStatus::Deleted))
        return;
    if (file && state_.markdown_preview && previewable(file->path))
        return;
    state_.split_diff_view = !state_.split_diff_view;
    // Starts from the current global settings so that the other fields survive the write; defaults
    // are used only when no settings are registered.
    config::AppSettings settings = cx.app().try_global<config::AppSettings>()
        ? *cx.app().try_global<config::AppSettings>()
        : config::AppSettings {};
    settings.split_diff_view = state_.split_diff_view;
    cx.app().set_global(settings);
    config::ConfigStore::persist_app_settings(settings);
    sync_diff_view(cx);
    cx.notify();
}

void ChangesTab::toggle_hide_whitespace(Page& page, PageContext& cx)
{
    state_.hide_whitespace = !state_.hide_whitespace;
    // The flag is flipped even when nothing can be redrawn. If the contents are still being
    // fetched, apply_full_diff picks up the new value when they arrive.
    if (const auto path = selected_tree_path(); path && state_.changed_files.contains(*path)) {
        if (auto cached = state_.file_contents.find(*path);
            cached != state_.file_contents.end() && (cached->second.base || cached->second.head)) {
            // Only the diff changes; the text stays as it is.
            git::diff::DiffSet diffs = diff_set_for(cached->second, state_.hide_whitespace);
            diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
                editor.set_diffs(std::move(diffs));
                ecx.notify();
            });
            sync_review_comments(page, cx);
        }
    }
    cx.notify();
}

void ChangesTab::toggle_markdown_preview(PageContext& cx)
{
    // The shown file: a changed file, else an unchanged one of the local clone.
    const auto path = selected_tree_path();
    if (!path || !previewable(*path))
        return;
    // Changes only the flag and, through sync_diff_view, the view mode. The SVG itself is rendered
    // in update_svg_preview, which checks this flag.
    state_.markdown_preview = !state_.markdown_preview;
    sync_diff_view(cx);
    cx.notify();
}

// ---- stepping between comment threads ----

void ChangesTab::jump_to_review_comment_thread(Page& page, bool forward, PageContext& cx)
{
    const auto& ids = state_.visible_review_comment_ids;
    if (ids.empty())
        return;
    // An active id that is no longer in the visible list gives end(), the same as no active
    // thread.
    auto current
        = state_.active_review_comment_id ? std::ranges::find(ids, *state_.active_review_comment_id) : ids.end();
    // Steps wrap around. With ids 10, 20 and 30, forward from 30 gives 10 and back from 10 gives
    // 30; without an active thread, forward starts at 10 and back at 30. The id is copied, so
    // later changes to the list do not matter.
    std::uint64_t target = 0;
    if (current == ids.end())
        target = forward ? ids.front() : ids.back();
    else if (forward)
        target = std::next(current) == ids.end() ? ids.front() : *std::next(current);
    else
        target = current == ids.begin() ? ids.back() : *std::prev(current);
    bool shown = false;
    diff_editor_.update(cx, [&](editor::Editor& editor, gui::Context<editor::Editor>& ecx) {
        // Falls back to 20 when the editor has no measured line height yet.
        const float line_height = editor.metrics().line_height > 0 ? editor.metrics().line_height : 20.0f;
        // A thread folded into an unchanged run is unfolded, so the step lands.
        shown = editor.reveal_review_comment(target, line_height);
        ecx.notify();
    });
    // A thread not drawn yet is brought into view once the comments reach the editor.
    if (!shown) {
        state_.pending_review_comment_link = target;
        resolve_pending_review_comment_link(page, cx);
    }
    // Set whether the thread was shown or is still pending, so the next step counts from this one.
    state_.active_review_comment_id = target;
    cx.notify();
}

} // namespace workspace::github_pr_details_page
