#include "pages/git_page/diff_area.h"

#include "editor/actions.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "gui/img.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/resizable.h"
#include "kit/root.h"
#include "kit/spinner.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"
#include "ui/status_theme_ext.h"
#include "workspace/config/app_settings.h"
#include "workspace/config/config_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace workspace::git_page {
namespace {

using editor::Editor;
using git::status::ChangeKind;

// The binary probe reads no further than this.
constexpr size_t kBinaryProbeBytes = 1024;
// An SVG larger than this is not rendered (its text still shows in the editor).
constexpr size_t kMaxSvgBytes = 8u << 20;
// Declared picture sizes above this many pixels fail before anything is allocated.
constexpr int64_t kMaxSvgPixels = 32'000'000;

std::vector<std::string_view> path_components(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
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

std::string without_line_breaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Text for telemetry and labels: invalid UTF-8 replaced, line breaks removed.
std::string display_text(std::string_view bytes)
{
    return without_line_breaks(platform::unicode::to_utf8_lossy(bytes));
}

std::string_view last_component(std::string_view path)
{
    auto parts = path_components(path);
    return parts.empty() ? std::string_view {} : parts.back();
}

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

// A name for the header: the last component, "Untitled" when there is none or it is not
// UTF-8.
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

std::string joined_path(std::string_view root, std::string_view relative)
{
    std::string path(root);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += relative;
    return path;
}

bool dirty_editor(const std::optional<gui::Entity<Editor>>& editor, gui::App& app)
{
    return editor && editor->read(app).dirty();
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

} // namespace

// ---- free helpers ----

bool same_path(std::string_view a, std::string_view b)
{
    return path_components(a) == path_components(b);
}

std::string_view status_letter(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return "A";
    case ChangeKind::Modified:
        return "M";
    case ChangeKind::Deleted:
        return "D";
    case ChangeKind::Renamed:
        return "R";
    case ChangeKind::TypeChanged:
        return "T";
    case ChangeKind::Untracked:
    case ChangeKind::Conflicted:
        return "U";
    }
    return "M";
}

gui::Hsla status_color(ChangeKind kind, const kit::Theme& theme)
{
    bool dark = theme.is_dark();
    switch (kind) {
    case ChangeKind::Added:
    case ChangeKind::Untracked:
        return dark ? gui::hsla(0.375f, 0.75f, 0.55f, 1) : gui::hsla(0.3889f, 0.70f, 0.40f, 1);
    case ChangeKind::Modified:
        return dark ? gui::hsla(0.1333f, 0.90f, 0.62f, 1) : gui::hsla(0.1278f, 0.90f, 0.42f, 1);
    case ChangeKind::Deleted:
    case ChangeKind::Conflicted:
        return dark ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
    case ChangeKind::Renamed:
    case ChangeKind::TypeChanged:
        return ui::status_theme_ext::status_blue(theme);
    }
    return theme.colors.muted_foreground;
}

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
    std::string_view head = std::string_view(*raw_bytes).substr(0, kBinaryProbeBytes);
    // A character cut at the end of the probe counts as invalid, as the probe cannot tell.
    if (head.find('\0') != std::string_view::npos || !platform::unicode::is_valid_utf8(head))
        return GitBinaryPreview {};
    return std::nullopt;
}

// ---- creation ----

gui::Entity<DiffArea> DiffArea::create(gui::Window& window, gui::App& app, std::shared_ptr<DiffAreaHost> host)
{
    auto entity = app.new_entity<DiffArea>([&](gui::Context<DiffArea>& cx) {
        DiffArea area(window.id(), std::move(host));
        area.self_ = cx.weak_entity();
        return area;
    });
    return entity;
}

// ---- opening and closing ----

bool DiffArea::has_unsaved_edits(gui::App& app) const
{
    return dirty_editor(editor_, app);
}

void DiffArea::open_file(const OpenFileRequest& request, gui::Window& window, gui::Context<DiffArea>& cx)
{
    bool same
        = repo_root_ && *repo_root_ == request.repo_root && selected_file_ && same_path(*selected_file_, request.path);
    if (same || !has_unsaved_edits(cx)) {
        open_file_now(request, cx);
        return;
    }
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
    if (auto* settings = cx.app().try_global<config::AppSettings>()) {
        split_diff_view_ = settings->split_diff_view;
        ignore_whitespace_ = settings->hide_whitespace;
    }
    pending_conflict_reveal_ = request.reveal_first_conflict ? std::optional(request.path) : std::nullopt;

    bool same_repo = repo_root_ && *repo_root_ == request.repo_root;
    if (same_repo && selected_file_ && same_path(*selected_file_, request.path)) {
        if (request.reveal_first_conflict && editor_) {
            editor_->update(cx, [](Editor& e, gui::Context<Editor>& ecx) {
                e.reveal_first_conflict();
                ecx.notify();
            });
            pending_conflict_reveal_.reset();
        }
        return;
    }
    if (!previewable_path(request.path))
        markdown_preview_ = false;

    ++file_load_generation_;
    file_load_task_ = {};
    repo_root_ = request.repo_root;
    selected_file_ = request.path;
    asked_about_missing_.reset();

    host_->diff_context_changed();
    host_->add_git_breadcrumb("Opened file in git page", { { "file", display_text(request.path) } });

    editor_.reset();
    editor_subscriptions_.clear();
    binary_preview_.reset();
    svg_preview_ = {};
    svg_preview_source_.reset();
    svg_render_task_ = {};

    host_->selected_file_changed(selected_file_);

    bool split = effective_diff_view_for_path(request.path);
    uint64_t generation = file_load_generation_;
    std::string root = request.repo_root;
    std::string path = request.path;
    std::string absolute = joined_path(root, path);
    file_load_task_ = gui::spawn_blocking([root, absolute] { return Editor::load_file_for_editor(root, absolute); })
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
    if (generation != file_load_generation_ || !repo_root_ || *repo_root_ != repo_root || !selected_file_
        || !same_path(*selected_file_, path))
        return;
    std::optional<GitBinaryPreview> preview = build_binary_preview(path, load.raw_bytes);
    bool reveal = pending_conflict_reveal_ && same_path(*pending_conflict_reveal_, path);
    auto editor = Editor::new_with_loaded_file(repo_root, joined_path(repo_root, path), std::move(load), cx);
    bool ignore = ignore_whitespace_;
    editor.update(cx, [&](Editor& e, gui::Context<Editor>& ecx) {
        e.set_diff_view_mode(split ? editor::DiffViewMode::Split : editor::DiffViewMode::Inline);
        e.set_ignore_whitespace(ignore);
        if (reveal)
            e.reveal_first_conflict();
        ecx.notify();
    });
    binary_preview_ = std::move(preview);
    editor_subscriptions_.clear();
    editor_ = editor;
    // The area redraws with its editor: the header's dirty dot, Save and the overlay
    // follow the editor's state.
    editor_subscriptions_.push_back(
        cx.observe(editor, [](DiffArea&, const gui::Entity<Editor>&, gui::Context<DiffArea>& cx) { cx.notify(); }));
    editor_subscriptions_.push_back(cx.subscribe(editor,
        [](DiffArea& area, const gui::Entity<Editor>&, const editor::EditorEvent& event, gui::Context<DiffArea>& cx) {
            if (std::holds_alternative<editor::EditorEvent::Saved>(event.kind) && area.after_save_) {
                auto then = std::move(area.after_save_);
                area.after_save_ = nullptr;
                then(cx);
            } else if (std::holds_alternative<editor::EditorEvent::SaveFailed>(event.kind)) {
                // The editor shows why; the file stays open with its edits.
                area.after_save_ = nullptr;
            }
            cx.notify();
        }));
    if (reveal)
        pending_conflict_reveal_.reset();
    cx.notify();
}

void DiffArea::drop_file(gui::Context<DiffArea>& cx)
{
    ++file_load_generation_;
    file_load_task_ = {};
    selected_file_.reset();
    editor_.reset();
    editor_subscriptions_.clear();
    binary_preview_.reset();
    svg_preview_ = {};
    svg_preview_source_.reset();
    svg_render_task_ = {};
    asked_about_missing_.reset();
    after_save_ = nullptr;
    host_->selected_file_changed(std::nullopt);
    host_->diff_context_changed();
    cx.notify();
}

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
    if (selected_file_)
        drop_file(cx);
    repo_root_.reset();
}

void DiffArea::status_changed(std::vector<git::status::RepoStatusEntry> entries, bool from_reload, gui::Window& window,
    gui::Context<DiffArea>& cx)
{
    status_entries_ = std::move(entries);
    cx.notify();
    if (!selected_file_)
        return;
    if (entry_for(*selected_file_)) {
        asked_about_missing_.reset();
        if (from_reload)
            sync_diff_view(cx);
        return;
    }
    if (!has_unsaved_edits(cx)) {
        drop_file(cx);
        host_->file_closed_by_status();
        return;
    }
    // The file left the status (committed or restored elsewhere) while it holds edits:
    // it stays until the user says, and a poll asks only once.
    if (asked_about_missing_ && same_path(*asked_about_missing_, *selected_file_))
        return;
    asked_about_missing_ = selected_file_;
    std::string path = *selected_file_;
    ask_unsaved(window, cx, [weak = self_, path](UnsavedChoice choice, gui::App& app) {
        if (choice != UnsavedChoice::Discard)
            return;
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) {
            if (!area.selected_file_ || !same_path(*area.selected_file_, path) || area.entry_for(path))
                return;
            area.drop_file(cx);
            area.host_->file_closed_by_status();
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
    // Escape, the close button and the overlay mean Cancel.
    dialog.on_close = [weak](gui::Window&, gui::App& app) {
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) {
            if (area.asking_)
                area.answer_unsaved(UnsavedChoice::Cancel, cx);
        });
    };
    kit::open_dialog(window, cx, std::move(dialog));
}

void DiffArea::answer_unsaved(UnsavedChoice choice, gui::Context<DiffArea>& cx)
{
    if (!asking_)
        return;
    asking_ = false;
    auto answer = std::move(unsaved_answer_);
    unsaved_answer_ = nullptr;
    if (!answer)
        return;
    if (choice != UnsavedChoice::Save || !editor_) {
        // Runs outside this update: the answer updates this area itself.
        cx.app().defer([answer = std::move(answer), choice](gui::App& app) { answer(choice, app); });
        return;
    }
    // Go on only once the file is written; a failed save keeps everything as it is.
    after_save_ = [answer = std::move(answer)](gui::Context<DiffArea>& cx) {
        cx.app().defer([answer](gui::App& app) { answer(UnsavedChoice::Save, app); });
    };
    editor_->update(cx, [](Editor& e, gui::Context<Editor>& ecx) { e.save(ecx); });
}

// ---- view modes ----

const git::status::RepoStatusEntry* DiffArea::entry_for(std::string_view path) const
{
    for (const auto& entry : status_entries_)
        if (same_path(entry.path, path))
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
    if (selected_file_ && markdown_preview_ && previewable_path(*selected_file_))
        return "markdown_preview";
    return split_diff_view_ ? "split" : "inline";
}

bool DiffArea::split_disabled_for_path(std::string_view path) const
{
    if (selected_file_ && same_path(*selected_file_, path) && binary_preview_)
        return true;
    const auto* entry = entry_for(path);
    return entry
        && (entry->kind == ChangeKind::Added || entry->kind == ChangeKind::Deleted
            || entry->kind == ChangeKind::Untracked);
}

bool DiffArea::effective_diff_view_for_path(std::string_view path) const
{
    if (selected_file_ && same_path(*selected_file_, path) && binary_preview_)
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
    if (selected_file_ && split_disabled_for_path(*selected_file_))
        return;
    markdown_preview_ = false;
    split_diff_view_ = !split_diff_view_;
    auto* current = cx.app().try_global<config::AppSettings>();
    config::AppSettings settings = current ? *current : config::AppSettings {};
    settings.split_diff_view = split_diff_view_;
    cx.app().set_global(settings);
    config::ConfigStore::persist_app_settings(settings);
    sync_diff_view(cx);
    host_->diff_context_changed();
    host_->add_git_breadcrumb("Toggled git diff view", { { "diff_view", split_diff_view_ ? "split" : "inline" } });
    cx.notify();
}

void DiffArea::toggle_ignore_whitespace(gui::Context<DiffArea>& cx)
{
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
        sync_diff_view(cx);
        host_->diff_context_changed();
        host_->add_git_breadcrumb("Toggled markdown preview", { { "enabled", markdown_preview_ } });
    } else {
        markdown_preview_ = false;
        sync_diff_view(cx);
        host_->diff_context_changed();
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
    if (!repo_root_)
        return entries;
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

// ---- SVG preview ----

void DiffArea::update_svg_preview(gui::Context<DiffArea>& cx)
{
    if (!markdown_preview_ || !selected_file_ || !is_svg_path(*selected_file_) || !editor_)
        return;
    const editor::Document& document = editor_->read(cx).document();
    std::string text = document.slice_to_string(0, document.len());
    if (svg_preview_source_ && *svg_preview_source_ == text)
        return;
    svg_preview_source_ = text;
    if (text.size() > kMaxSvgBytes) {
        svg_render_task_ = {};
        svg_preview_ = { SvgPreview::State::Failed, nullptr, "The SVG is too large to preview." };
        return;
    }
    // Rendered from the text alone: the renderer loads nothing from outside the document.
    svg_render_task_ = gui::spawn_background([text = std::move(text)] {
        return gui::Image::decode(text, 1.0f, kMaxSvgPixels);
    }).then(cx.weak_entity(), [](DiffArea& area, Result<gui::Image> image, gui::Context<DiffArea>& cx) {
        if (image)
            area.svg_preview_
                = { SvgPreview::State::Rendered, std::make_shared<const gui::Image>(std::move(*image)), {} };
        else
            area.svg_preview_ = { SvgPreview::State::Failed, nullptr,
                image.error().chain().empty() ? std::string("Unable to render SVG") : image.error().chain().front() };
        cx.notify();
    });
}

// ---- rendering ----

gui::AnyElement DiffArea::render(gui::Window& window, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto area = gui::v_flex().id("git-diff-area").size_full().overflow_hidden().bg(theme.colors.background);
    if (editor_) {
        auto editor = *editor_;
        return area.child(render_header(editor, window, cx)).child(render_body(window, cx));
    }
    if (selected_file_)
        return area.child(centred(gui::v_flex()
                                      .id("git-editor-loading-state")
                                      .items_center()
                                      .gap(gui::rems(0.5f))
                                      .child(kit::spinner().color(theme.colors.muted_foreground))
                                      .child(muted_line("Loading file...", theme))));
    if (pending_merge_base_branch_)
        return area.child(centred(gui::v_flex()
                                      .id("git-editor-loading-state")
                                      .items_center()
                                      .gap(gui::rems(0.5f))
                                      .child(kit::spinner().color(theme.colors.muted_foreground))
                                      .child(muted_line("Opening conflict resolution...", theme))));
    return area.child(centred(gui::div()
                                  .p_x(gui::rems(0.5f))
                                  .max_w(gui::percent(100))
                                  .truncate()
                                  .text_size(gui::rems(0.875f))
                                  .text_color(theme.colors.muted_foreground)
                                  .child("Select a file to view diff")));
}

gui::AnyElement DiffArea::render_body(gui::Window& window, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto editor = *editor_;
    auto body = gui::div().relative_position().flex_grow().min_h(gui::px(0)).w_full().overflow_hidden();
    if (binary_preview_) {
        if (!binary_preview_->image)
            return body.child(
                centred(gui::v_flex()
                            .items_center()
                            .gap(gui::rems(0.5f))
                            .child(kit::icon("file").size(gui::rems(1.5f)).color(theme.colors.muted_foreground))
                            .child(muted_line("Binary file preview is not available.", theme))));
        auto bytes = std::make_shared<const std::string>(binary_preview_->image->bytes);
        gui::Hsla muted = theme.colors.muted_foreground;
        gui::Hsla danger = ui::status_theme_ext::status_red(theme);
        return body.child(
            gui::h_flex()
                .absolute()
                .inset(gui::px(0))
                .p(gui::rems(1))
                .items_center()
                .justify_center()
                .child(gui::img(gui::ImageBytes { bytes })
                           .max_w(gui::percent(100))
                           .max_h(gui::percent(100))
                           .loading([muted] { return status_message("Rendering image preview...", muted); })
                           .fallback([danger] { return status_message("Unable to render image preview", danger); })));
    }
    if (markdown_preview_ && selected_file_ && previewable_path(*selected_file_)) {
        gui::AnyElement preview;
        if (is_markdown_path(*selected_file_)) {
            const editor::Document& document = editor.read(cx).document();
            std::string text = document.slice_to_string(0, document.len());
            auto parsed = gfm_markdown_viewer::parse_markdown_file_preview(text);
            gui::AnyElement content = parsed
                ? gfm_markdown_viewer::render_parsed_markdown(*parsed,
                    gfm_markdown_viewer::MarkdownRenderOptions::with_on_link(std::nullopt).with_state(markdown_state_),
                    window, cx)
                : muted_line("This file is too large to preview.", theme);
            preview
                = gui::div()
                      .id("git-markdown-preview-text")
                      .size_full()
                      .overflow_y_scroll()
                      .child(
                          gui::div().p_x(gui::rems(1)).pb(gui::rems(1)).pt(gui::rems(0.5f)).child(std::move(content)));
        } else {
            update_svg_preview(cx);
            gui::AnyElement inner;
            switch (svg_preview_.state) {
            case SvgPreview::State::Rendered:
                inner = gui::img(*svg_preview_.image).max_w(gui::percent(100)).max_h(gui::percent(100));
                break;
            case SvgPreview::State::NotRendered:
                inner = muted_line("Rendering SVG preview...", theme);
                break;
            case SvgPreview::State::Failed:
                inner = gui::div()
                            .text_size(gui::rems(0.875f))
                            .text_color(ui::status_theme_ext::status_red(theme))
                            .whitespace_normal()
                            .child(svg_preview_.error);
                break;
            }
            preview = gui::h_flex().size_full().p(gui::rems(1)).items_center().justify_center().child(std::move(inner));
        }
        return body.child(kit::h_resizable("git-page-markdown-preview")
                              .size_full()
                              .child(kit::ResizablePanel().size_range(100).child(render_editor_body(editor, cx)))
                              .child(kit::ResizablePanel().size_range(100).child(std::move(preview))));
    }
    return body.child(render_editor_body(editor, cx));
}

gui::AnyElement DiffArea::render_editor_body(const gui::Entity<Editor>& editor, gui::Context<DiffArea>& cx)
{
    auto box = gui::div().relative_position().size_full().overflow_hidden().child(gui::view(editor));
    if (auto overlay = render_change_block_actions(editor, cx))
        box.child(std::move(*overlay));
    return box;
}

std::optional<gui::AnyElement> DiffArea::render_change_block_actions(
    const gui::Entity<Editor>& editor_entity, gui::Context<DiffArea>& cx)
{
    const Editor& e = editor_entity.read(cx);
    if (e.read_only())
        return std::nullopt;
    const auto* entry = selected_file_ ? entry_for(*selected_file_) : nullptr;

    std::optional<uint64_t> row;
    bool conflict = entry && entry->kind == ChangeKind::Conflicted;
    std::optional<uint64_t> conflict_line;
    std::optional<git::SharedText> group_id;
    bool staged_group = false;
    if (conflict) {
        conflict_line = e.hovered_conflict_line();
        if (!conflict_line)
            return std::nullopt;
        row = e.display_row_for_line(*conflict_line).value_or(*conflict_line);
    } else {
        const auto& hovered = e.hovered_group_id();
        if (!hovered)
            return std::nullopt;
        const editor::GroupOverlay* overlay = nullptr;
        for (const auto& candidate : e.group_overlays())
            if (candidate.group_id == *hovered) {
                overlay = &candidate;
                break;
            }
        if (!overlay)
            return std::nullopt;
        row = e.projection_state().first_display_line_for_group(*hovered).value_or(overlay->row);
        group_id = *hovered;
        staged_group = overlay->staging == editor::Staging::Staged;
    }

    float scroll_top = e.scroll_top();
    if (e.find_panel_open()) {
        uint64_t top = static_cast<uint64_t>(std::floor(std::max(scroll_top, 0.0f)));
        uint64_t limit
            = top > std::numeric_limits<uint64_t>::max() - 3 ? std::numeric_limits<uint64_t>::max() : top + 3;
        if (*row < limit)
            return std::nullopt;
    }
    float row_height = e.metrics().line_height > 0 ? e.metrics().line_height : 20.0f;
    float y = (static_cast<float>(*row) - scroll_top) * row_height;
    if (y >= e.metrics().viewport_height)
        return std::nullopt;
    if (!conflict && entry && (entry->kind == ChangeKind::Added || entry->kind == ChangeKind::Untracked))
        return std::nullopt;

    auto buttons = gui::h_flex()
                       .absolute()
                       .top(gui::px(std::max(y, 0.0f)))
                       .right(gui::px(30))
                       .items_center()
                       .gap(gui::rems(0.25f));
    gui::Entity<Editor> target = editor_entity;
    if (conflict) {
        uint64_t line = *conflict_line;
        auto accept = [&](const char* id, const char* label, Editor::ConflictChoice choice) {
            return kit::button(id).label(label).small().outline().on_click(
                [target, line, choice](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                    target.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
                        e.resolve_conflict_region(line, choice);
                        ecx.notify();
                    });
                });
        };
        buttons.child(accept("accept-current-conflict", "Accept Current", Editor::ConflictChoice::Current))
            .child(accept("accept-incoming-conflict", "Accept Incoming", Editor::ConflictChoice::Incoming))
            .child(accept("accept-both-conflict", "Accept Both", Editor::ConflictChoice::Both));
        return buttons;
    }
    bool dirty = e.dirty();
    git::SharedText id = *group_id;
    auto hunk = [&](const char* element_id, const char* label, const char* icon, const char* tooltip,
                    Editor::GitJobAction action) {
        return kit::button(element_id)
            .label(label)
            .icon(icon)
            .small()
            .outline()
            .tooltip(dirty ? "File not saved" : tooltip)
            .disabled(dirty)
            .on_click([target, id, action](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                target.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
                    e.enqueue_group_action(id, action);
                    ecx.notify();
                });
            });
    };
    if (staged_group)
        buttons.child(hunk("unstage-hunk", "Unstage", "minus", "Unstage hunk", Editor::GitJobAction::Unstage));
    else
        buttons.child(hunk("stage-hunk", "Stage", "plus", "Stage hunk", Editor::GitJobAction::Stage))
            .child(hunk("restore-hunk", "Restore", "undo", "Restore hunk", Editor::GitJobAction::Restore));
    return buttons;
}

gui::AnyElement DiffArea::render_header(
    const gui::Entity<Editor>& editor_entity, gui::Window&, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    gui::Hsla muted = theme.colors.muted_foreground;
    bool conflicted = conflicted_working_tree_file();
    std::optional<Editor::ConflictNavigationState> navigation;
    bool unresolved = false;
    editor_entity.update(cx, [&](Editor& e, gui::Context<Editor>&) {
        if (conflicted) {
            navigation = e.conflict_navigation_state();
            unresolved = e.has_unresolved_conflict_markers();
        }
    });
    const Editor& e = editor_entity.read(cx);
    const auto* entry = selected_file_ ? entry_for(*selected_file_) : nullptr;
    std::string shown = selected_file_ ? *selected_file_ : e.file_path();

    auto left = gui::h_flex().flex_shrink(1).min_w(gui::px(0)).overflow_hidden().items_center().gap(gui::rems(0.5f));
    if (entry)
        left.child(gui::div()
                       .id("editor-status-letter")
                       .w(gui::px(15))
                       .flex_none()
                       .text_size(gui::rems(0.75f))
                       .text_color(status_color(entry->kind, theme))
                       .child(std::string(status_letter(entry->kind))));
    std::string_view file_name = last_component(e.file_path());
    std::optional<std::string_view> icon_path;
    if (!file_name.empty() && platform::unicode::is_valid_utf8(file_name))
        icon_path = ui::icons::file_icon_path_for_name_with_theme(file_name, theme);
    if (icon_path)
        left.child(gui::img(gui::AssetImage { std::string(*icon_path) }).w(gui::px(16)).h(gui::px(16)).flex_none());
    else
        left.child(kit::icon("file").size(gui::rems(0.75f)).color(muted));

    std::string name = shown_name(shown);
    if (entry && entry->kind == ChangeKind::Renamed && entry->old_path) {
        left.child(gui::h_flex()
                       .min_w(gui::px(0))
                       .items_center()
                       .gap(gui::rems(0.25f))
                       .child(gui::div()
                                  .min_w(gui::px(0))
                                  .truncate()
                                  .text_size(gui::rems(0.875f))
                                  .text_color(muted)
                                  .line_through()
                                  .child(shown_name(*entry->old_path)))
                       .child(kit::icon("arrow-right").size(gui::rems(0.75f)).color(muted))
                       .child(gui::div().min_w(gui::px(0)).truncate().text_size(gui::rems(0.875f)).child(name)));
    } else {
        auto label
            = gui::div().id("editor-file-name").min_w(gui::px(0)).truncate().text_size(gui::rems(0.875f)).child(name);
        if (entry && entry->kind == ChangeKind::Deleted)
            label.line_through();
        left.child(std::move(label));
    }
    if (e.dirty())
        left.child(gui::div()
                       .id("editor-unsaved-dot")
                       .flex_none()
                       .w(gui::rems(0.5f))
                       .h(gui::rems(0.5f))
                       .rounded_full()
                       .bg(theme.colors.foreground));
    std::string parent = parent_of(shown);
    if (!parent.empty() && platform::unicode::is_valid_utf8(parent))
        left.child(gui::div()
                       .id("editor-file-folder")
                       .min_w(gui::px(0))
                       .truncate()
                       .text_size(gui::rems(0.875f))
                       .text_color(muted)
                       .child("- " + without_line_breaks(parent)));

    auto right = gui::h_flex().flex_none().items_center().gap(gui::rems(0.5f));
    gui::WeakEntity<DiffArea> weak = self_;
    auto on_area = [weak](auto f) {
        return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { f(area, window, cx); });
        };
    };
    if (conflicted && navigation) {
        bool single = navigation->count < 2;
        right.child(
            gui::h_flex()
                .items_center()
                .gap(gui::rems(0.25f))
                .child(kit::button("editor-conflict-prev")
                           .icon("arrow-up")
                           .xsmall()
                           .ghost()
                           .tooltip("Previous conflict")
                           .disabled(single)
                           .on_click(on_area([](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                               a.navigate_conflict(false, cx);
                           })))
                .child(gui::div()
                           .id("editor-conflict-counter")
                           .w(gui::px(52))
                           .text_center()
                           .text_size(gui::rems(0.75f))
                           .text_color(muted)
                           .child(std::to_string(navigation->index + 1) + "/" + std::to_string(navigation->count)))
                .child(kit::button("editor-conflict-next")
                           .icon("arrow-down")
                           .xsmall()
                           .ghost()
                           .tooltip("Next conflict")
                           .disabled(single)
                           .on_click(on_area([](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                               a.navigate_conflict(true, cx);
                           }))));
    }
    gui::Entity<Editor> target = editor_entity;
    if (conflicted) {
        bool disabled = !unresolved || e.read_only();
        auto accept_all = [&](const char* id, const char* label, Editor::ConflictChoice choice) {
            return kit::button(id).label(label).xsmall().outline().disabled(disabled).on_click(
                [target, choice](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                    target.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
                        e.resolve_all_conflicts(choice);
                        ecx.notify();
                    });
                });
        };
        right.child(accept_all("editor-accept-all-current", "Accept All Current", Editor::ConflictChoice::Current))
            .child(accept_all("editor-accept-all-incoming", "Accept All Incoming", Editor::ConflictChoice::Incoming));
    }
    right.child(kit::button("editor-save")
                    .label("Save")
                    .xsmall()
                    .outline()
                    .disabled(!(e.dirty() && !e.read_only()))
                    .on_click([target](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                        target.update(app, [](Editor& e, gui::Context<Editor>& ecx) { e.save(ecx); });
                    }));
    bool previewable = selected_file_ && previewable_path(*selected_file_);
    if (previewable)
        right.child(kit::button("editor-markdown-preview")
                        .label("Preview")
                        .icon(markdown_preview_ ? "eye-off" : "eye")
                        .xsmall()
                        .outline()
                        .selected(markdown_preview_)
                        .on_click(on_area([](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                            a.toggle_markdown_preview(cx);
                        })));
    if (!binary_preview_)
        right.child(kit::button("editor-whitespace-toggle")
                        .label("Whitespace")
                        .icon(ignore_whitespace_ ? "eye" : "eye-off")
                        .xsmall()
                        .outline()
                        .tooltip(ignore_whitespace_ ? "Show whitespace changes" : "Hide whitespace changes")
                        .on_click(on_area([](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                            a.toggle_ignore_whitespace(cx);
                        })));
    bool split_locked
        = (selected_file_ && split_disabled_for_path(*selected_file_)) || (markdown_preview_ && previewable);
    bool to_inline = !split_locked && split_diff_view_;
    right.child(
        kit::button("editor-diff-toggle")
            .label(to_inline ? "Inline" : "Split")
            .icon(to_inline ? "panel-left-close" : "panel-left")
            .xsmall()
            .outline()
            .disabled(split_locked)
            .on_click(on_area([](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) { a.toggle_diff_view(cx); })));

    return gui::h_flex()
        .id("git-editor-header")
        .h(gui::px(40))
        .flex_none()
        .w_full()
        .p_x(gui::rems(0.75f))
        .gap(gui::rems(0.5f))
        .items_center()
        .justify_between()
        .border_b()
        .border_color(theme.colors.border)
        .child(std::move(left))
        .child(std::move(right));
}

} // namespace workspace::git_page
