/*
 * Drives the life of one shown file: an open request selects it, a background load builds its
 * editor, and status snapshots, view toggles and saves then act on that editor. open_file,
 * close_file and status_changed check for unsaved edits before they replace or drop it; the
 * question goes through ask_unsaved and answer_unsaved, and a Save answer waits in after_save_ for
 * the editor's Saved event. file_load_generation_ tells a current load from an outdated one.
 * Repository paths are compared by component, and calls to the host are deferred until the running
 * update has ended.
 */
#include "pages/git_page/diff_area.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/root.h"
#include "pages/git_page/diff_area_parts.h"
#include "platform/unicode/utf8.h"
#include "workspace/config/app_settings.h"
#include "workspace/config/config_store.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

using editor::Editor;
using git::status::ChangeKind;
using namespace diff_area_detail;

// The binary probe reads no further than this.
constexpr size_t kBinaryProbeBytes = 1024;
// An SVG larger than this is not rendered (its text still shows in the editor).
constexpr size_t kMaxSvgBytes = 8u << 20;
// Declared picture sizes above this many pixels fail before anything is allocated.
constexpr int64_t kMaxPreviewPixels = 32'000'000;
// Splits at slashes and drops empty and "." parts, so "./src//a.cpp" gives "src" and "a.cpp"; ".."
// is kept as it stands. The views point into the bytes behind `path`, which must outlive the
// result.
std::vector<std::string_view> path_components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // After the last part `end` is path.size() and `start` becomes one more, which ends the loop:
    // for "a/b" it goes 0, 2, 4. An empty path makes one pass and adds nothing.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

// Both "/r" and "/r/" joined with "a.cpp" give "/r/a.cpp". An empty root adds no slash, so the
// result stays relative.
std::string joined_path(std::string_view root, std::string_view relative)
{
    std::string path(root);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += relative;
    return path;
}

// A missing editor counts as having no edits, so nothing is asked while a file is still loading.
bool dirty_editor(const std::optional<gui::Entity<Editor>>& editor, gui::App& app)
{
    return editor && editor->read(app).dirty();
}

} // namespace

namespace diff_area_detail {

std::string without_line_breaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// For labels only: bytes that are not valid UTF-8 are replaced and line breaks removed, so the
// result may no longer name the file. Opening and comparing need the original bytes.
std::string display_text(std::string_view bytes)
{
    return without_line_breaks(platform::unicode::to_utf8_lossy(bytes));
}

std::string_view last_component(std::string_view path)
{
    auto parts = path_components(path);
    return parts.empty() ? std::string_view {} : parts.back();
}

// Rebuilt from the components, so "src//ui/a.cpp" gives "src/ui". A path with fewer than two
// components has no parent and gives an empty string.
std::string parent_of(std::string_view path)
{
    auto parts = path_components(path);
    if (parts.size() < 2)
        return {};
    std::string parent;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0)
            parent += '/';
        parent += parts[i];
    }
    return parent;
}

// Unlike display_text, this does not repair a name with invalid UTF-8 but puts a fixed word in its
// place, as it does for a path without components.
std::string shown_name(std::string_view path)
{
    std::string_view name = last_component(path);
    if (name.empty() || !platform::unicode::is_valid_utf8(name))
        return "Untitled";
    return without_line_breaks(std::string(name));
}

bool previewable_path(std::string_view path)
{
    return is_markdown_path(path) || is_svg_path(path);
}

gui::AnyElement status_message(std::string text, gui::Hsla color)
{
    return gui::div()
        .w(gui::px(280))
        .max_w(gui::percent(100))
        .p_x(gui::rems(0.75f))
        .child(gui::div()
                   .text_size(gui::rems(0.875f))
                   .text_color(color)
                   .text_center()
                   .whitespace_normal()
                   .child(std::move(text)));
}

gui::AnyElement muted_line(std::string text, const kit::Theme& theme)
{
    return gui::div().text_size(gui::rems(0.875f)).text_color(theme.colors.muted_foreground).child(std::move(text));
}

gui::AnyElement centred(gui::AnyElement child)
{
    return gui::v_flex().size_full().items_center().justify_center().child(std::move(child));
}

// "a/./b" and "a/b" are the same file here. The comparison is by bytes: letter case counts, ".."
// is not resolved, and the disk is not consulted.
bool same_repo_path(std::string_view a, std::string_view b)
{
    return path_components(a) == path_components(b);
}

} // namespace diff_area_detail

// The checks run from the most specific to the least: a recognised image, then a binary extension,
// then the bytes themselves. Without raw bytes the extension alone decides. An empty optional
// means the file is treated as text, while a preview without an image means binary content with no
// picture to show.
std::optional<GitBinaryPreview> build_binary_preview(std::string_view path, std::optional<std::string> raw_bytes)
{
    FilePreviewKind kind = file_preview_kind(path);
    bool binary_extension = kind.kind == FilePreviewKind::Kind::Binary;
    if (!raw_bytes)
        return binary_extension ? std::optional(GitBinaryPreview {}) : std::nullopt;
    if (auto image = raster_image_from_bytes(path, *raw_bytes))
        return GitBinaryPreview { std::move(image) };
    if (binary_extension)
        return GitBinaryPreview {};
    // substr clamps the length, so a file shorter than the probe is checked whole. Invalid bytes
    // that first appear after the probe do not make the file binary here.
    std::string_view head = std::string_view(*raw_bytes).substr(0, kBinaryProbeBytes);
    // A character cut at the end of the probe counts as invalid, as the probe cannot tell.
    if (head.find('\0') != std::string_view::npos || !platform::unicode::is_valid_utf8(head))
        return GitBinaryPreview {};
    return std::nullopt;
}

// ---- creation ----

gui::Entity<DiffArea> DiffArea::create(gui::Window& window, gui::App& app, std::shared_ptr<DiffAreaHost> host)
{
    // The weak handle comes from the entity's context, which the constructor does not receive.
    // Dialog answers reach the area through self_, so it has to be set before the area is handed
    // out.
    auto entity = app.new_entity<DiffArea>([&](gui::Context<DiffArea>& cx) {
        DiffArea area(window.id(), std::move(host));
        area.self_ = cx.weak_entity();
        return area;
    });
    return entity;
}

// The deferred call holds its own shared pointer to the host, so the host stays alive until the
// call has run. `call` must capture values rather than references into the area, which can change
// or be gone by then.
void DiffArea::tell_host(gui::Context<DiffArea>& cx, std::function<void(DiffAreaHost&)> call)
{
    // After this update, so the host may update the page that is updating this area.
    cx.app().defer([host = host_, call = std::move(call)](gui::App&) { call(*host); });
}

// ---- opening and closing ----

bool DiffArea::has_unsaved_edits(gui::App& app) const
{
    return dirty_editor(editor_, app);
}

void DiffArea::open_file(const OpenFileRequest& request, gui::Window& window, gui::Context<DiffArea>& cx)
{
    // Asking again for the path already shown skips the question, because open_file_now keeps the
    // editor of a working-tree file that is already selected.
    bool same = repo_root_ && *repo_root_ == request.repo_root && selected_file_
        && same_repo_path(*selected_file_, request.path);
    if (same || !has_unsaved_edits(cx)) {
        open_file_now(request, cx);
        return;
    }
    // Save and Discard both go on to the open, as a Save answer arrives only after the file is
    // written. The request is captured by value because the user may answer long after the caller
    // has returned.
    ask_unsaved(window, cx, [weak = self_, request](UnsavedChoice choice, gui::App& app) {
        if (choice == UnsavedChoice::Cancel)
            return;
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { area.open_file_now(request, cx); });
    });
}

void DiffArea::open_file_now(const OpenFileRequest& request, gui::Context<DiffArea>& cx)
{
    if (request.repo_root.empty())
        return;
    // The stored settings win at each open. Since toggle_ignore_whitespace does not store its
    // choice, that choice lasts only until the next open reads the settings.
    if (auto* settings = cx.app().try_global<config::AppSettings>()) {
        split_diff_view_ = settings->split_diff_view;
        ignore_whitespace_ = settings->hide_whitespace;
    }
    // A request without the flag cancels a reveal still waiting from an earlier one. When the file
    // has no editor yet, the path stays here for apply_load to pick up.
    pending_conflict_reveal_ = request.reveal_first_conflict ? std::optional(request.path) : std::nullopt;

    bool same_repo = repo_root_ && *repo_root_ == request.repo_root;
    // The history_commit_ test makes going from a commit's version of a file to its working-tree
    // version a real open, although the path is the same.
    if (same_repo && selected_file_ && !history_commit_ && same_repo_path(*selected_file_, request.path)) {
        if (request.reveal_first_conflict && editor_) {
            editor_->update(cx, [](Editor& e, gui::Context<Editor>& ecx) {
                e.reveal_first_conflict();
                ecx.notify();
            });
            pending_conflict_reveal_.reset();
        }
        return;
    }
    // The preview switch carries over from one Markdown or SVG file to the next, but is turned off
    // for a file that has no such preview.
    if (!previewable_path(request.path))
        markdown_preview_ = false;

    // From here on, a result of an earlier load carries an outdated number and is turned away in
    // apply_load, even if that load has already finished reading.
    ++file_load_generation_;
    file_load_task_ = {};
    repo_root_ = request.repo_root;
    selected_file_ = request.path;
    history_commit_.reset();
    asked_about_missing_.reset();

    tell_host(cx, [file = display_text(request.path)](DiffAreaHost& host) {
        host.diff_context_changed();
        host.add_git_breadcrumb("Opened file in git page", { { "file", file } });
    });

    // Must come before effective_diff_view_for_path below. selected_file_ already names the new
    // file, so a binary_preview_ left over from the old one would be taken for the new file's and
    // force the inline view.
    clear_shown_content();

    tell_host(cx, [path = selected_file_](DiffAreaHost& host) { host.selected_file_changed(path); });

    bool split = effective_diff_view_for_path(request.path);
    uint64_t generation = file_load_generation_;
    std::string root = request.repo_root;
    std::string path = request.path;
    std::string absolute = joined_path(root, path);
    // Links as git stores them: the file shown is the link, never what it points to.
    // Nothing but a regular file is opened, so a FIFO in the working tree cannot hold
    // the read, and none beyond the size limit is read.
    file_load_task_ = gui::spawn_blocking(
        [root, absolute] { return Editor::load_file_for_editor(root, absolute, editor::LinkHandling::AsStored); })
                          .then(cx.weak_entity(),
                              [generation, root, path, split](
                                  DiffArea& area, editor::EditorFileLoad load, gui::Context<DiffArea>& cx) {
                                  area.apply_load(generation, root, path, split, std::move(load), cx);
                              });
    cx.notify();
}

void DiffArea::apply_load(uint64_t generation, std::string repo_root, std::string path, bool split,
    editor::EditorFileLoad load, gui::Context<DiffArea>& cx)
{
    // The result counts only if no other open or drop has happened since: a load started as
    // generation 4 is ignored once drop_file has raised the counter to 5. The root and path have
    // to match as well.
    if (generation != file_load_generation_ || !repo_root_ || *repo_root_ != repo_root || !selected_file_
        || !same_repo_path(*selected_file_, path))
        return;
    // Works on a copy of raw_bytes, and has to be called before `load` is moved into the new
    // editor.
    std::optional<GitBinaryPreview> preview = build_binary_preview(path, load.raw_bytes);
    bool reveal = pending_conflict_reveal_ && same_repo_path(*pending_conflict_reveal_, path);
    auto editor = Editor::new_with_loaded_file(repo_root, joined_path(repo_root, path), std::move(load), cx);
    bool ignore = ignore_whitespace_;
    editor.update(cx, [&](Editor& e, gui::Context<Editor>& ecx) {
        e.poll_only_while_shown(); // not while another page is in front
        e.set_diff_view_mode(split ? editor::DiffViewMode::Split : editor::DiffViewMode::Inline);
        e.set_ignore_whitespace(ignore);
        if (reveal)
            e.reveal_first_conflict();
        ecx.notify();
    });
    // Has to be stored before start_image_decode, which takes the picture to decode from this
    // member.
    binary_preview_ = std::move(preview);
    start_image_decode(cx);
    show_editor(editor, cx);
    if (reveal)
        pending_conflict_reveal_.reset();
    cx.notify();
}

void DiffArea::show_editor(gui::Entity<Editor> editor, gui::Context<DiffArea>& cx)
{
    // The subscriptions are replaced together with the editor, so that the area follows only the
    // one it shows.
    editor_subscriptions_.clear();
    editor_ = editor;
    // The area redraws with its editor: the header's dirty dot, Save and the overlay
    // follow the editor's state.
    editor_subscriptions_.push_back(
        cx.observe(editor, [](DiffArea&, const gui::Entity<Editor>&, gui::Context<DiffArea>& cx) { cx.notify(); }));
    editor_subscriptions_.push_back(cx.subscribe(editor,
        [](DiffArea& area, const gui::Entity<Editor>&, const editor::EditorEvent& event, gui::Context<DiffArea>& cx) {
            // An ordinary save, with no answer waiting in after_save_, only causes a redraw.
            if (std::holds_alternative<editor::EditorEvent::Saved>(event.kind) && area.after_save_) {
                // Moved out and cleared before the call, so it runs once and a new after_save_ set
                // during the call is not wiped afterwards. The explicit null is needed because a
                // moved-from std::function is in an unspecified state.
                auto then = std::move(area.after_save_);
                area.after_save_ = nullptr;
                then(cx);
            } else if (std::holds_alternative<editor::EditorEvent::SaveFailed>(event.kind)) {
                // The editor shows why; the file stays open with its edits.
                area.after_save_ = nullptr;
            }
            cx.notify();
        }));
}

void DiffArea::clear_shown_content()
{
    editor_.reset();
    editor_subscriptions_.clear();
    binary_preview_.reset();
    svg_preview_ = {};
    // Has to go together with svg_preview_. Otherwise a next SVG with the same text would count as
    // already rendered in update_svg_preview and stay without a picture.
    svg_preview_source_.reset();
    svg_render_task_ = {};
    image_preview_ = {};
    image_decode_task_ = {};
}

// repo_root_ stays set, so callers that also leave the repository reset it themselves. Raising the
// generation stops a load in flight from bringing the file back, and clearing after_save_ stops a
// waiting Save answer from acting on a file that is gone.
void DiffArea::drop_file(gui::Context<DiffArea>& cx)
{
    ++file_load_generation_;
    file_load_task_ = {};
    selected_file_.reset();
    history_commit_.reset();
    clear_shown_content();
    asked_about_missing_.reset();
    after_save_ = nullptr;
    tell_host(cx, [](DiffAreaHost& host) {
        host.selected_file_changed(std::nullopt);
        host.diff_context_changed();
    });
    cx.notify();
}

// Without unsaved edits `then` runs before this call returns, still inside the area's update.
// After a question it runs later, when the area's update has ended. A callback has to work in both
// settings.
void DiffArea::close_file(gui::Window& window, gui::Context<DiffArea>& cx, std::function<void(gui::App&)> then)
{
    if (!has_unsaved_edits(cx)) {
        if (selected_file_)
            drop_file(cx);
        repo_root_.reset();
        if (then)
            then(cx);
        return;
    }
    ask_unsaved(window, cx, [weak = self_, then = std::move(then)](UnsavedChoice choice, gui::App& app) {
        if (choice == UnsavedChoice::Cancel)
            return;
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) {
            area.drop_file(cx);
            area.repo_root_.reset();
        });
        if (then)
            then(app);
    });
}

void DiffArea::close_file_now(gui::Context<DiffArea>& cx)
{
    // Skipped when nothing is selected, so the host is not told about a close that did not happen.
    if (selected_file_)
        drop_file(cx);
    repo_root_.reset();
}

void DiffArea::status_changed(std::vector<git::status::RepoStatusEntry> entries, SnapshotSource source,
    gui::Window& window, gui::Context<DiffArea>& cx)
{
    // Stored even when no file is shown, because the file search and the view checks read these
    // entries too.
    status_entries_ = std::move(entries);
    cx.notify();
    if (!selected_file_ || history_commit_)
        return;
    if (entry_for(*selected_file_)) {
        // The file is listed, so an earlier question is forgotten; if the file leaves the status
        // again with unsaved edits, the user is asked again.
        asked_about_missing_.reset();
        if (source == SnapshotSource::Reload)
            sync_diff_view(cx);
        return;
    }
    if (!has_unsaved_edits(cx)) {
        drop_file(cx);
        tell_host(cx, [](DiffAreaHost& host) { host.file_closed_by_status(); });
        return;
    }
    // The file left the status (committed or restored elsewhere) while it holds edits:
    // it stays until the user says, and a poll asks only once.
    if (asked_about_missing_ && same_repo_path(*asked_about_missing_, *selected_file_))
        return;
    asked_about_missing_ = selected_file_;
    std::string path = *selected_file_;
    ask_unsaved(window, cx, [weak = self_, path](UnsavedChoice choice, gui::App& app) {
        // Save and Cancel both leave the file open. After a Save the editor holds no unsaved
        // edits, so a later snapshot that still lacks the file closes it without a question.
        if (choice != UnsavedChoice::Discard)
            return;
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) {
            // Time has passed since the question: another file may be shown by now, or the status
            // may list this one again. In either case nothing is closed.
            if (!area.selected_file_ || !same_repo_path(*area.selected_file_, path) || area.entry_for(path))
                return;
            area.drop_file(cx);
            area.tell_host(cx, [](DiffAreaHost& host) { host.file_closed_by_status(); });
        });
    });
}

void DiffArea::set_pending_merge_base_branch(std::optional<std::string> branch, gui::Context<DiffArea>& cx)
{
    pending_merge_base_branch_ = std::move(branch);
    cx.notify();
}

// ---- the unsaved-edits question ----

void DiffArea::ask_unsaved(
    gui::Window& window, gui::Context<DiffArea>& cx, std::function<void(UnsavedChoice, gui::App&)> answer)
{
    // A second question while one is open replaces what the answer does: the latest
    // request is the one the user means.
    unsaved_answer_ = std::move(answer);
    if (asking_)
        return;
    asking_ = true;
    std::string name = selected_file_ ? shown_name(*selected_file_) : std::string("This file");
    gui::WeakEntity<DiffArea> weak = self_;
    // Makes one click handler per button, each with its own choice. The weak handle lets a click
    // still close the dialog when the area no longer exists.
    auto choose = [weak](UnsavedChoice choice) {
        return [weak, choice](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
            kit::close_dialog(window, app);
            (void)weak.update(
                app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { area.answer_unsaved(choice, cx); });
        };
    };
    kit::Dialog dialog;
    dialog.title = "Unsaved changes";
    dialog.width = gui::px(440);
    dialog.content = [name, choose](gui::Window&, gui::App& app) -> gui::AnyElement {
        const kit::Theme& theme = kit::Theme::of(app);
        return gui::v_flex()
            .gap(gui::rems(1))
            .child(gui::div()
                       .text_size(gui::rems(0.875f))
                       .text_color(theme.colors.muted_foreground)
                       .whitespace_normal()
                       .child(name + " has changes that are not saved. Save them before going on?"))
            .child(
                gui::h_flex()
                    .justify_end()
                    .gap(gui::rems(0.5f))
                    .child(
                        kit::button("unsaved-cancel").label("Cancel").outline().on_click(choose(UnsavedChoice::Cancel)))
                    .child(kit::button("unsaved-discard")
                               .label("Discard")
                               .danger()
                               .on_click(choose(UnsavedChoice::Discard)))
                    .child(kit::button("unsaved-save").label("Save").primary().on_click(choose(UnsavedChoice::Save))));
    };
    dialog.on_confirm = [weak](gui::Window& window, gui::App& app) {
        kit::close_dialog(window, app);
        (void)weak.update(
            app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { area.answer_unsaved(UnsavedChoice::Save, cx); });
    };
    // Escape, the close button and the overlay mean Cancel.
    dialog.on_close = [weak](gui::Window&, gui::App& app) {
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) {
            if (area.asking_)
                area.answer_unsaved(UnsavedChoice::Cancel, cx);
        });
    };
    kit::open_dialog(window, cx, std::move(dialog));
}

// The first answer wins: asking_ is cleared straight away, so a further call for the same question
// returns without effect. The stored answer is moved out before use, which leaves room for a new
// question.
void DiffArea::answer_unsaved(UnsavedChoice choice, gui::Context<DiffArea>& cx)
{
    if (!asking_)
        return;
    asking_ = false;
    auto answer = std::move(unsaved_answer_);
    unsaved_answer_ = nullptr;
    if (!answer)
        return;
    // Save without an editor has nothing to write, so it is answered at once like the other
    // choices.
    if (choice != UnsavedChoice::Save || !editor_) {
        // Runs outside this update: the answer updates this area itself.
        cx.app().defer([answer = std::move(answer), choice](gui::App& app) { answer(choice, app); });
        return;
    }
    // Go on only once the file is written; a failed save keeps everything as it is.
    after_save_ = [answer = std::move(answer)](gui::Context<DiffArea>& cx) {
        cx.app().defer([answer](gui::App& app) { answer(UnsavedChoice::Save, app); });
    };
    // after_save_ is already set at this point, so the Saved or SaveFailed event finds it however
    // soon it comes.
    editor_->update(cx, [](Editor& e, gui::Context<Editor>& ecx) { e.save(ecx); });
}

// ---- view modes ----

const git::status::RepoStatusEntry* DiffArea::entry_for(std::string_view path) const
{
    // The entries describe the working tree, so a commit's file gets none even when its path is
    // listed. The conflict and split checks built on this method then see no change kind either.
    if (history_commit_)
        return nullptr;
    for (const auto& entry : status_entries_)
        if (same_repo_path(entry.path, path))
            return &entry;
    return nullptr;
}

bool DiffArea::conflicted_working_tree_file() const
{
    if (!selected_file_)
        return false;
    const auto* entry = entry_for(*selected_file_);
    return entry && entry->kind == ChangeKind::Conflicted;
}

std::string DiffArea::diff_view_label() const
{
    // The preview switch alone is not enough: with a file selected that has no Markdown or SVG
    // preview, the label still names the diff mode.
    if (selected_file_ && markdown_preview_ && previewable_path(*selected_file_))
        return "markdown_preview";
    return split_diff_view_ ? "split" : "inline";
}

// An added, deleted or untracked file has only one side to show, and a binary preview has no text
// to compare. The preview is known for the selected file only; for another path the status entry
// decides.
bool DiffArea::split_disabled_for_path(std::string_view path) const
{
    if (selected_file_ && same_repo_path(*selected_file_, path) && binary_preview_)
        return true;
    const auto* entry = entry_for(path);
    return entry
        && (entry->kind == ChangeKind::Added || entry->kind == ChangeKind::Deleted
            || entry->kind == ChangeKind::Untracked);
}

// These exceptions leave split_diff_view_ untouched, so the user's choice returns with the next
// file that allows it. With split on, an untracked file is shown inline and a modified text file
// opened after it is split again.
bool DiffArea::effective_diff_view_for_path(std::string_view path) const
{
    if (selected_file_ && same_repo_path(*selected_file_, path) && binary_preview_)
        return false;
    if (markdown_preview_ && previewable_path(path))
        return false;
    if (split_disabled_for_path(path))
        return false;
    return split_diff_view_;
}

void DiffArea::sync_diff_view(gui::App& app)
{
    if (!editor_)
        return;
    bool split = selected_file_ ? effective_diff_view_for_path(*selected_file_) : split_diff_view_;
    bool ignore = ignore_whitespace_;
    editor_->update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
        e.set_diff_view_mode(split ? editor::DiffViewMode::Split : editor::DiffViewMode::Inline);
        e.set_ignore_whitespace(ignore);
        ecx.notify();
    });
}

void DiffArea::toggle_diff_view(gui::Context<DiffArea>& cx)
{
    // A file that cannot be split ignores the toggle, so the stored choice does not change without
    // a visible effect.
    if (selected_file_ && split_disabled_for_path(*selected_file_))
        return;
    // Cleared before sync_diff_view, because an active preview would keep the editor inline
    // whatever the new choice is.
    markdown_preview_ = false;
    split_diff_view_ = !split_diff_view_;
    auto* current = cx.app().try_global<config::AppSettings>();
    // Starts from a copy of the current settings so that storing this one field keeps the others.
    // Defaults are used only when no settings have been set yet.
    config::AppSettings settings = current ? *current : config::AppSettings {};
    settings.split_diff_view = split_diff_view_;
    cx.app().set_global(settings);
    config::ConfigStore::persist_app_settings(settings);
    sync_diff_view(cx);
    tell_host(cx, [split = split_diff_view_](DiffAreaHost& host) {
        host.diff_context_changed();
        host.add_git_breadcrumb("Toggled git diff view", { { "diff_view", split ? "split" : "inline" } });
    });
    cx.notify();
}

void DiffArea::toggle_ignore_whitespace(gui::Context<DiffArea>& cx)
{
    // Kept in the area and passed to its editor; unlike the split choice, it is not written to the
    // settings.
    ignore_whitespace_ = !ignore_whitespace_;
    if (editor_) {
        bool ignore = ignore_whitespace_;
        editor_->update(cx, [&](Editor& e, gui::Context<Editor>& ecx) {
            e.set_ignore_whitespace(ignore);
            ecx.notify();
        });
    }
    cx.notify();
}

void DiffArea::toggle_markdown_preview(gui::Context<DiffArea>& cx)
{
    if (selected_file_ && previewable_path(*selected_file_)) {
        markdown_preview_ = !markdown_preview_;
        // The preview forces the inline mode, so the editor has to be told on every switch: with
        // split on, it goes inline when the preview opens and back to split when it closes.
        sync_diff_view(cx);
        tell_host(cx, [enabled = markdown_preview_](DiffAreaHost& host) {
            host.diff_context_changed();
            host.add_git_breadcrumb("Toggled markdown preview", { { "enabled", enabled } });
        });
    } else {
        markdown_preview_ = false;
        sync_diff_view(cx);
        tell_host(cx, [](DiffAreaHost& host) { host.diff_context_changed(); });
    }
    cx.notify();
}

// ---- find, conflicts, file search ----

void DiffArea::find(gui::Window& window, gui::App& app)
{
    if (editor_)
        editor_->update(app, [&](Editor& e, gui::Context<Editor>& ecx) { e.open_find_panel(window, ecx); });
}

void DiffArea::close_find(gui::Window& window, gui::App& app)
{
    if (editor_)
        editor_->update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
            e.close_find_panel(window, ecx);
            // Gives the keyboard focus back to the text once the find panel is closed.
            window.focus(e.focus_handle());
        });
}

void DiffArea::navigate_conflict(bool forward, gui::App& app)
{
    if (editor_)
        editor_->update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
            e.navigate_conflict(forward);
            ecx.notify();
        });
}

void DiffArea::resolve_all_conflicts(Editor::ConflictChoice choice, gui::App& app)
{
    if (editor_)
        editor_->update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
            e.resolve_all_conflicts(choice);
            ecx.notify();
        });
}

std::vector<ui::search_file_palette::SearchFileEntry> DiffArea::file_search_entries() const
{
    std::vector<ui::search_file_palette::SearchFileEntry> entries;
    entries.reserve(status_entries_.size());
    for (const auto& entry : status_entries_)
        entries.push_back({ display_text(entry.path), entry.path });
    return entries;
}

void DiffArea::focus_editor_or(const gui::FocusHandle& fallback, gui::Window& window, gui::App& app) const
{
    if (editor_)
        window.focus(editor_->read(app).focus_handle());
    else
        window.focus(fallback);
}

ui::search_file_palette::SearchFileOpenHandler DiffArea::file_search_open_handler(
    gui::WeakEntity<DiffArea> area, std::string repo_root, gui::FocusHandle page_focus)
{
    return ui::search_file_palette::make_open_handler(
        [area, repo_root, page_focus](
            std::string path, gui::Window& window, gui::App& app) -> ui::search_file_palette::SearchFileResult {
            (void)area.update(app, [&](DiffArea& a, gui::Context<DiffArea>& cx) {
                a.open_file({ repo_root, std::move(path) }, window, cx);
            });
            // While the file is still loading at that frame there is no editor, and
            // focus_editor_or gives the focus to the page. The handle is weak, so the area may
            // also be gone by then.
            window.on_next_frame([area, page_focus](gui::Window& window, gui::App& app) {
                if (auto strong = area.upgrade())
                    strong->read(app).focus_editor_or(page_focus, window, app);
                else
                    window.focus(page_focus);
            });
            return {};
        });
}

// ---- rendered previews ----

namespace {

// On failure only the first entry of the error chain is shown; the fallback text appears when the
// chain is empty.
DiffArea::RenderedPreview rendered_preview(Result<gui::Image> image, std::string_view fallback)
{
    if (image)
        return { DiffArea::RenderedPreview::State::Rendered, std::make_shared<const gui::Image>(std::move(*image)),
            {} };
    const auto& chain = image.error().chain();
    return { DiffArea::RenderedPreview::State::Failed, nullptr, chain.empty() ? std::string(fallback) : chain.front() };
}

} // namespace

// Can be called repeatedly: it compares the editor's current text, unsaved edits included, with
// the text last taken and starts a render only when they differ. The previous picture stays in
// svg_preview_ until the new result arrives.
void DiffArea::update_svg_preview(gui::Context<DiffArea>& cx)
{
    if (!markdown_preview_ || !selected_file_ || !is_svg_path(*selected_file_) || !editor_)
        return;
    const editor::Document& document = editor_->read(cx).document();
    std::string text = document.slice_to_string(0, document.len());
    if (svg_preview_source_ && *svg_preview_source_ == text)
        return;
    // Recorded before the size check, so a text that is too large is turned down once and not
    // again until it changes.
    svg_preview_source_ = text;
    if (text.size() > kMaxSvgBytes) {
        // The render of an earlier text is let go, so that its picture does not take the place of
        // the message set next.
        svg_render_task_ = {};
        svg_preview_ = { RenderedPreview::State::Failed, nullptr, "The SVG is too large to preview." };
        return;
    }
    // Rendered from the text alone: the renderer loads nothing from outside the document.
    svg_render_task_ = gui::spawn_background([text = std::move(text)] {
        return gui::Image::decode(text, 1.0f, kMaxPreviewPixels);
    }).then(cx.weak_entity(), [](DiffArea& area, Result<gui::Image> image, gui::Context<DiffArea>& cx) {
        area.svg_preview_ = rendered_preview(std::move(image), "Unable to render SVG");
        cx.notify();
    });
}

// Resets the old result first, so a file without a picture ends as NotRendered and does not keep
// the picture of the file before it.
void DiffArea::start_image_decode(gui::Context<DiffArea>& cx)
{
    image_preview_ = {};
    image_decode_task_ = {};
    if (!binary_preview_ || !binary_preview_->image)
        return;
    // The task shares ownership of the image, so its bytes stay valid in the background even when
    // the area drops binary_preview_ meanwhile.
    image_decode_task_ = gui::spawn_background([image = binary_preview_->image] {
        return gui::Image::decode(image->bytes, 1.0f, kMaxPreviewPixels);
    }).then(cx.weak_entity(), [](DiffArea& area, Result<gui::Image> image, gui::Context<DiffArea>& cx) {
        area.image_preview_ = rendered_preview(std::move(image), "Unable to render image preview");
        cx.notify();
    });
}

} // namespace workspace::git_page
