// The diff area's drawing: the waiting states, the header, the editor with its preview
// beside it or a binary preview in its place, and the buttons over the hovered change.

#include "pages/git_page/diff_area.h"

#include "gfm_markdown_viewer/file_preview.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "gui/img.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/resizable.h"
#include "kit/spinner.h"
#include "pages/git_page/diff_area_parts.h"
#include "pages/git_page/file_list.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"
#include "ui/status_theme_ext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace workspace::git_page {

using editor::Editor;
using git::status::ChangeKind;
using namespace diff_area_detail;

// Builds the diff area's elements afresh from its fields on each draw. With an editor present it
// stacks a header over a body; without one it shows a loading message, a conflict-opening message
// or a prompt, in that order of preference. The body is a binary preview, an editor beside a
// Markdown or SVG preview, or the editor alone, and an editor that is drawn can carry floating
// buttons for the hovered change. Clicks go back through entity updates: view switches through a
// weak handle to the area, and saving, staging and conflict choices straight to the editor.
gui::AnyElement DiffArea::render(gui::Window& window, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto area = gui::v_flex().id("git-diff-area").size_full().overflow_hidden().bg(theme.colors.background);
    // An existing editor wins over the waiting states below, so a file already on screen stays
    // there while another one loads.
    if (editor_) {
        auto editor = *editor_;
        return area.child(render_header(editor, window, cx)).child(render_body(window, cx));
    }
    // A file is chosen but has no editor yet.
    if (selected_file_)
        return area.child(centred(gui::v_flex()
                                      .id("git-editor-loading-state")
                                      .items_center()
                                      .gap(gui::rems(0.5f))
                                      .child(kit::spinner().color(theme.colors.muted_foreground))
                                      .child(muted_line("Loading file...", theme))));
    // Reached with neither an editor nor a selected file: the branch is known, but not yet which
    // file to show.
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

// Needs `editor_` to be set, which render() checks before calling. The binary case is tested
// first, so a previewable file that turned out to be binary does not get the side-by-side view.
gui::AnyElement DiffArea::render_body(gui::Window& window, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto editor = *editor_;
    // The zero minimum height lets this flex child be smaller than its content, so a long file is
    // clipped and scrolled inside instead of stretching the area. The relative position anchors
    // the absolutely placed image box.
    auto body = gui::div().relative_position().flex_grow().min_h(gui::px(0)).w_full().overflow_hidden();
    // A binary file still has an editor, which the header reads, but the editor itself is not
    // drawn.
    if (binary_preview_) {
        // Binary content that is not a picture gets a plain message, whatever state
        // `image_preview_` is in.
        if (!binary_preview_->image)
            return body.child(
                centred(gui::v_flex()
                            .items_center()
                            .gap(gui::rems(0.5f))
                            .child(kit::icon("file").size(gui::rems(1.5f)).color(theme.colors.muted_foreground))
                            .child(muted_line("Binary file preview is not available.", theme))));
        gui::AnyElement picture;
        // Rendered must mean that `image` is set, because it is dereferenced here without a check.
        switch (image_preview_.state) {
        case RenderedPreview::State::Rendered:
            // The maximum sizes shrink a large picture to fit the body and leave a small one at
            // its own size.
            picture = gui::img(*image_preview_.image).max_w(gui::percent(100)).max_h(gui::percent(100));
            break;
        case RenderedPreview::State::NotRendered:
            picture = status_message("Rendering image preview...", theme.colors.muted_foreground);
            break;
        case RenderedPreview::State::Failed:
            picture = status_message("Unable to render image preview", ui::status_theme_ext::status_red(theme));
            break;
        }
        return body.child(gui::h_flex()
                              .id("git-image-preview")
                              .absolute()
                              .inset(gui::px(0))
                              .p(gui::rems(1))
                              .items_center()
                              .justify_center()
                              .child(std::move(picture)));
    }
    // One flag serves Markdown and SVG and can still be on when a file of another kind is shown,
    // so the path is checked again here.
    if (markdown_preview_ && selected_file_ && previewable_path(*selected_file_)) {
        gui::AnyElement preview;
        if (is_markdown_path(*selected_file_)) {
            // The preview follows the editor's document, unsaved edits included, and not the file
            // on disk.
            const editor::Document& document = editor.read(cx).document();
            // The origin and version identify the text, and the text itself is passed as a
            // function, so the whole document is copied into a string only when the renderer asks
            // for it.
            auto rendered = gfm_markdown_viewer::render_markdown_file_preview(
                { document.text_origin(), document.text_version() },
                [&] { return document.slice_to_string(0, document.len()); },
                gfm_markdown_viewer::MarkdownRenderOptions::with_on_link(std::nullopt).with_state(markdown_state_),
                window, cx);
            // No result is reported to the reader as a file too large to preview.
            gui::AnyElement content
                = rendered ? std::move(*rendered) : muted_line("This file is too large to preview.", theme);
            preview
                = gui::div()
                      .id("git-markdown-preview-text")
                      .size_full()
                      .overflow_y_scroll()
                      .child(
                          gui::div().p_x(gui::rems(1)).pb(gui::rems(1)).pt(gui::rems(0.5f)).child(std::move(content)));
        } else {
            // Has to run before the state is read below, so that this frame shows the state that
            // belongs to the current text.
            update_svg_preview(cx);
            gui::AnyElement inner;
            switch (svg_preview_.state) {
            case RenderedPreview::State::Rendered:
                inner = gui::img(*svg_preview_.image).max_w(gui::percent(100)).max_h(gui::percent(100));
                break;
            case RenderedPreview::State::NotRendered:
                inner = muted_line("Rendering SVG preview...", theme);
                break;
            case RenderedPreview::State::Failed:
                // The error wraps over several lines, unlike the one-line messages, so a long
                // parser message stays readable.
                inner = gui::div()
                            .text_size(gui::rems(0.875f))
                            .text_color(ui::status_theme_ext::status_red(theme))
                            .whitespace_normal()
                            .child(svg_preview_.error);
                break;
            }
            preview = gui::h_flex().size_full().p(gui::rems(1)).items_center().justify_center().child(std::move(inner));
        }
        // The left side goes through render_editor_body, so the hovered change keeps its buttons
        // while the preview is open.
        return body.child(kit::h_resizable("git-page-markdown-preview")
                              .size_full()
                              .child(kit::ResizablePanel().size_range(100).child(render_editor_body(editor, cx)))
                              .child(kit::ResizablePanel().size_range(100).child(std::move(preview))));
    }
    return body.child(render_editor_body(editor, cx));
}

// The box is the positioned parent of the floating buttons: their `top` is counted from the
// editor's top edge.
gui::AnyElement DiffArea::render_editor_body(const gui::Entity<Editor>& editor, gui::Context<DiffArea>& cx)
{
    auto box = gui::div().relative_position().size_full().overflow_hidden().child(gui::view(editor));
    if (auto overlay = render_change_block_actions(editor, cx))
        box.child(std::move(*overlay));
    return box;
}

// Finds the display row where the hovered conflict or change group starts, turns it into a pixel
// offset and places the matching buttons there. Returns none when nothing is hovered, the editor
// is read-only or the row is out of view. Conflicted files take the hovered line and get accept
// buttons; other files take the hovered group and get staging buttons.
std::optional<gui::AnyElement> DiffArea::render_change_block_actions(
    const gui::Entity<Editor>& editor_entity, gui::Context<DiffArea>& cx)
{
    const Editor& e = editor_entity.read(cx);
    if (e.read_only())
        return std::nullopt;
    // Null when the file has no status entry; it is then treated as not conflicted.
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
        // Folded or inserted rows can make display rows differ from document lines. The line
        // number itself stands in when it has no display row.
        row = e.display_row_for_line(*conflict_line).value_or(*conflict_line);
    } else {
        const auto& hovered = e.hovered_group_id();
        if (!hovered)
            return std::nullopt;
        // The hovered id can outlive its overlay, for instance after the groups were recomputed.
        // Without an overlay there is no row or staging state to use, so no buttons are drawn.
        const editor::GroupOverlay* overlay = nullptr;
        for (const auto& candidate : e.group_overlays())
            if (candidate.group_id == *hovered) {
                overlay = &candidate;
                break;
            }
        if (!overlay)
            return std::nullopt;
        // Prefers the group's first row as displayed now and falls back to the row stored in the
        // overlay.
        row = e.projection_state().first_display_line_for_group(*hovered).value_or(overlay->row);
        group_id = *hovered;
        staged_group = overlay->staging == editor::Staging::Staged;
    }

    // Counted in rows, not pixels, as the arithmetic below shows.
    float scroll_top = e.scroll_top();
    if (e.find_panel_open()) {
        // Clamped to zero first, because converting a negative float to an unsigned integer is
        // undefined.
        uint64_t top = static_cast<uint64_t>(std::floor(std::max(scroll_top, 0.0f)));
        // With the find panel open, groups that start above the fourth visible row get no buttons.
        // At scroll_top 10.5, top is 10 and limit 13, so row 12 is dropped and row 13 kept. Near
        // the largest value the sum is capped so that it cannot wrap to a small number.
        uint64_t limit
            = top > std::numeric_limits<uint64_t>::max() - 3 ? std::numeric_limits<uint64_t>::max() : top + 3;
        if (*row < limit)
            return std::nullopt;
    }
    // Falls back to 20 px while the editor has no measured line height, so the offset does not
    // collapse to zero.
    float row_height = e.metrics().line_height > 0 ? e.metrics().line_height : 20.0f;
    // Row 42 at scroll_top 40 and 20 px rows gives 40 px. Row 38 gives -40 px: the change starts
    // above the visible part.
    float y = (static_cast<float>(*row) - scroll_top) * row_height;
    // A start at or below the bottom edge has no visible place for the buttons.
    if (y >= e.metrics().viewport_height)
        return std::nullopt;
    // Added and untracked files get no hunk buttons at all.
    if (!conflict && entry && (entry->kind == ChangeKind::Added || entry->kind == ChangeKind::Untracked))
        return std::nullopt;

    // A negative offset is clamped to zero, so a change scrolled partly out at the top keeps its
    // buttons at the top edge.
    auto buttons = gui::h_flex()
                       .absolute()
                       .top(gui::px(std::max(y, 0.0f)))
                       .right(gui::px(30))
                       .items_center()
                       .gap(gui::rems(0.25f));
    // The click handlers copy this handle, so they do not depend on the reference passed in.
    gui::Entity<Editor> target = editor_entity;
    if (conflict) {
        // Captured by value: a click resolves the conflict that was hovered when these buttons
        // were drawn, even if the pointer has moved since.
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
    // With unsaved edits every hunk button is disabled and its tooltip gives the reason instead of
    // the action.
    bool dirty = e.dirty();
    // Set in the branch for files without a conflict, which is the only way to get here.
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
                    // Only queues the action; the drawing does not wait for git.
                    e.enqueue_group_action(id, action);
                    ecx.notify();
                });
            });
    };
    // A staged group can only be unstaged. Any other staging state offers Stage and Restore.
    if (staged_group)
        buttons.child(hunk("unstage-hunk", "Unstage", "minus", "Unstage hunk", Editor::GitJobAction::Unstage));
    else
        buttons.child(hunk("stage-hunk", "Stage", "plus", "Stage hunk", Editor::GitJobAction::Stage))
            .child(hunk("restore-hunk", "Restore", "undo", "Restore hunk", Editor::GitJobAction::Restore));
    return buttons;
}

namespace {

// A click on a header button that runs `f` on the area while it exists.
template<typename F> kit::ClickHandler on_area(gui::WeakEntity<DiffArea> weak, F f)
{
    // The weak handle keeps a button from holding the area alive, and a click after the area is
    // gone does nothing. The handler is not mutable, so `f` must be callable as const.
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](DiffArea& area, gui::Context<DiffArea>& cx) { f(area, window, cx); });
    };
}

} // namespace

// The header over the editor: the file on the left; the conflict controls (for a
// conflicted working-tree file) and the view buttons on the right.
gui::AnyElement DiffArea::render_header(
    const gui::Entity<Editor>& editor_entity, gui::Window&, gui::Context<DiffArea>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // This side keeps its full width; the file side gives way when the header is narrow.
    auto right = gui::h_flex().flex_none().items_center().gap(gui::rems(0.5f));
    // The conflict controls are added first, so they stand to the left of the view buttons.
    if (conflicted_working_tree_file())
        add_conflict_controls(right, editor_entity, cx);
    add_view_buttons(right, editor_entity, cx);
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
        .child(render_header_file(editor_entity.read(cx), theme))
        .child(std::move(right));
}

// Status letter, file icon, name (old name struck through for a rename), unsaved dot and
// folder.
gui::AnyElement DiffArea::render_header_file(const Editor& e, const kit::Theme& theme) const
{
    gui::Hsla muted = theme.colors.muted_foreground;
    // Null for a file without a status entry, which then shows no status letter and no
    // struck-through name.
    const auto* entry = selected_file_ ? entry_for(*selected_file_) : nullptr;
    // The name and folder come from the selected path, with the editor's path as fallback. The
    // icon below uses the editor's path.
    std::string shown = selected_file_ ? *selected_file_ : e.file_path();

    // A flex item does not normally shrink below its content; the zero minimum width allows it, so
    // the texts inside can truncate.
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
    // Paths are raw bytes and need not be UTF-8. An empty or invalid name skips the lookup and
    // gets the generic file icon.
    if (!file_name.empty() && platform::unicode::is_valid_utf8(file_name))
        icon_path = ui::icons::file_icon_path_for_name_with_theme(file_name, theme);
    if (icon_path)
        left.child(gui::img(gui::AssetImage { std::string(*icon_path) }).w(gui::px(16)).h(gui::px(16)).flex_none());
    else
        left.child(kit::icon("file").size(gui::rems(0.75f)).color(muted));

    std::string name = shown_name(shown);
    // Shows last components only: "src/a.cpp" renamed to "lib/b.cpp" reads "a.cpp", an arrow,
    // "b.cpp", and the folder after it is the new one. A rename without an old path is drawn as a
    // plain name.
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
        // A deleted file's name is struck through, like the old name of a rename.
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
    // For "a/b/c" this adds "- a/b". A file at the root has an empty parent and gets no folder
    // text.
    std::string parent = parent_of(shown);
    if (!parent.empty() && platform::unicode::is_valid_utf8(parent))
        // The folder takes only the room the name leaves, so a narrow area truncates the
        // folder first and the file's name only when nothing of the folder is left.
        left.child(gui::div()
                       .id("editor-file-folder")
                       .min_w(gui::px(0))
                       .flex_basis(gui::px(0))
                       .flex_grow()
                       .truncate()
                       .text_size(gui::rems(0.875f))
                       .text_color(muted)
                       .child("- " + without_line_breaks(parent)));
    return left;
}

// Previous, "n/count" and next over the conflicts, then accepting all of one side.
void DiffArea::add_conflict_controls(
    gui::Div& right, const gui::Entity<Editor>& editor_entity, gui::Context<DiffArea>& cx) const
{
    // The method is const for the area but still updates the editor, which is a separate entity
    // reached through its handle.
    const kit::Theme& theme = kit::Theme::of(cx);
    std::optional<Editor::ConflictNavigationState> navigation;
    bool unresolved = false;
    // Both answers come from one update, so the counter and the accept buttons describe the same
    // text.
    editor_entity.update(cx, [&](Editor& e, gui::Context<Editor>&) {
        navigation = e.conflict_navigation_state();
        unresolved = e.has_unresolved_conflict_markers();
    });
    // Without a navigation state the arrows and counter are left out, while the accept-all buttons
    // below are still added.
    if (navigation) {
        // With fewer than two conflicts there is nowhere to move, so both arrows are disabled.
        bool single = navigation->count < 2;
        // The index counts from zero and is shown from one: index 0 of 3 conflicts reads "1/3".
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
                           .on_click(on_area(self_,
                               [](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                                   // False moves to the previous conflict, true to the next.
                                   a.navigate_conflict(false, cx);
                               })))
                .child(gui::div()
                           .id("editor-conflict-counter")
                           .w(gui::px(52))
                           .text_center()
                           .text_size(gui::rems(0.75f))
                           .text_color(theme.colors.muted_foreground)
                           .child(std::to_string(navigation->index + 1) + "/" + std::to_string(navigation->count)))
                .child(kit::button("editor-conflict-next")
                           .icon("arrow-down")
                           .xsmall()
                           .ghost()
                           .tooltip("Next conflict")
                           .disabled(single)
                           .on_click(on_area(self_, [](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                               a.navigate_conflict(true, cx);
                           }))));
    }
    // Accepting a whole side needs conflict markers still in the text and an editor that may be
    // changed.
    bool disabled = !unresolved || editor_entity.read(cx).read_only();
    // These handlers hold the editor itself, not the area, so a click changes the editor this
    // header was drawn for.
    auto accept_all = [&](const char* id, const char* label, Editor::ConflictChoice choice) {
        return kit::button(id).label(label).xsmall().outline().disabled(disabled).on_click(
            [target = editor_entity, choice](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                target.update(app, [&](Editor& e, gui::Context<Editor>& ecx) {
                    e.resolve_all_conflicts(choice);
                    ecx.notify();
                });
            });
    };
    right.child(accept_all("editor-accept-all-current", "Accept All Current", Editor::ConflictChoice::Current))
        .child(accept_all("editor-accept-all-incoming", "Accept All Incoming", Editor::ConflictChoice::Incoming));
}

// Save, the Markdown preview (for previewable files), whitespace (not for binary files)
// and the split toggle.
void DiffArea::add_view_buttons(
    gui::Div& right, const gui::Entity<Editor>& editor_entity, gui::Context<DiffArea>& cx) const
{
    const Editor& e = editor_entity.read(cx);
    // Enabled only for unsaved text in an editor that is not read-only.
    right.child(kit::button("editor-save")
                    .label("Save")
                    .xsmall()
                    .outline()
                    .disabled(!(e.dirty() && !e.read_only()))
                    .on_click([target = editor_entity](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                        target.update(app, [](Editor& e, gui::Context<Editor>& ecx) { e.save(ecx); });
                    }));
    // Used again below, where an open preview locks the split toggle.
    bool previewable = selected_file_ && previewable_path(*selected_file_);
    if (previewable)
        right.child(kit::button("editor-markdown-preview")
                        .label("Preview")
                        .icon(markdown_preview_ ? "eye-off" : "eye")
                        .xsmall()
                        .outline()
                        .selected(markdown_preview_)
                        .on_click(on_area(self_, [](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                            a.toggle_markdown_preview(cx);
                        })));
    // The icon and tooltip describe the effect of the next click, so they are the reverse of the
    // current setting.
    if (!binary_preview_)
        right.child(kit::button("editor-whitespace-toggle")
                        .label("Whitespace")
                        .icon(ignore_whitespace_ ? "eye" : "eye-off")
                        .xsmall()
                        .outline()
                        .tooltip(ignore_whitespace_ ? "Show whitespace changes" : "Hide whitespace changes")
                        .on_click(on_area(self_, [](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) {
                            a.toggle_ignore_whitespace(cx);
                        })));
    // Split view is locked when the path rules it out or when a preview is really open. The
    // preview flag alone is not enough, since it does nothing for a file that cannot be previewed.
    bool split_locked
        = (selected_file_ && split_disabled_for_path(*selected_file_)) || (markdown_preview_ && previewable);
    // The label names the mode a click switches to: "Inline" while split is on. A locked button
    // reads "Split" and is disabled, even when the stored setting is split.
    bool to_inline = !split_locked && split_diff_view_;
    right.child(kit::button("editor-diff-toggle")
                    .label(to_inline ? "Inline" : "Split")
                    .icon(to_inline ? "panel-left-close" : "panel-left")
                    .xsmall()
                    .outline()
                    .disabled(split_locked)
                    .on_click(on_area(
                        self_, [](DiffArea& a, gui::Window&, gui::Context<DiffArea>& cx) { a.toggle_diff_view(cx); })));
}

} // namespace workspace::git_page
