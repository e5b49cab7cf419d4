/*
 * Sorts repository status entries into sections of shared rows and draws them as list headers and
 * items. set_rows rebuilds the rows and sections together, and row_at, items_count,
 * render_section_header and render_item check their index against those sections before reading.
 * render_item assembles the icons, colours and path label made by the helpers here and wires its
 * buttons to the callbacks given at construction. A click reports the path, kind and direction
 * through those callbacks and leaves the rows untouched until set_rows is called again.
 */
#include "pages/git_page/file_list.h"

#include "gui/img.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/tooltip.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"
#include "ui/status_theme_ext.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

// Line breaks are dropped, not replaced by a space, so "line\nbreak.md" becomes "linebreak.md".
std::string without_line_breaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

bool has_unstaged_changes(const GitFileRow& row)
{
    // Partly staged counts as unstaged here, since part of the file can still be discarded.
    return row.staging != StagingState::Staged;
}

gui::Hsla partially_staged_color(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.0833f, 0.85f, 0.58f, 1) : gui::hsla(0.0778f, 0.90f, 0.45f, 1);
}

gui::Hsla danger_color(const kit::Theme& theme)
{
    // Dark mode uses its own red, while light mode takes the theme's danger colour.
    return theme.is_dark() ? gui::hsla(0.0f, 0.75f, 0.58f, 1) : theme.colors.danger;
}

gui::AnyElement file_type_icon(const std::string& path, const kit::Theme& theme)
{
    auto slash = path.rfind('/');
    // The view points into `path`, so no copy is made. Without a slash the whole path is the name.
    std::string_view name
        = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // A name that is empty (the path ends in a slash) or not valid UTF-8 skips the lookup and gets
    // the generic file icon, as does a name the lookup has no icon for.
    if (!name.empty() && platform::unicode::is_valid_utf8(name))
        if (auto icon = ui::icons::file_icon_path_for_name_with_theme(name, theme))
            return gui::img(gui::AssetImage { std::string(*icon) }).size(px(16)).min_w(px(16)).flex_none();
    return kit::icon("file").size(px(16));
}

gui::AnyElement state_icon(const GitFileRow& row, std::size_t index, const kit::Theme& theme)
{
    switch (row.staging) {
    case StagingState::Staged:
        return gui::div()
            .id(gui::ElementId("git-stage-icon", std::int64_t(index)))
            .flex_none()
            .tooltip(kit::tooltip("Staged"))
            .child(kit::icon("circle-check").size(rems(0.75f)).color(staged_color(theme)));
    case StagingState::PartiallyStaged:
        return gui::div()
            .id(gui::ElementId("git-stage-icon", std::int64_t(index)))
            .flex_none()
            .tooltip(kit::tooltip("Partially staged"))
            .child(kit::icon("circle-check").size(rems(0.75f)).color(partially_staged_color(theme)));
    // Unstaged leaves the switch for the plain minus below, which has no tooltip and so needs no
    // element id.
    case StagingState::Unstaged:
        break;
    }
    return kit::icon("minus").size(rems(0.75f)).color(theme.colors.muted_foreground);
}

gui::AnyElement path_element(const GitFileRow& row, const kit::Theme& theme)
{
    // A rename needs its old path to be drawn as "old → new", with the old one muted and struck
    // through. Without it the row falls back to the single label below.
    if (row.kind == ChangeKind::Renamed && row.old_path)
        return gui::h_flex()
            .gap(rems(0.25f))
            .items_center()
            .min_w(px(0))
            .child(render_git_path_label(theme, *row.old_path, true, true))
            .child(kit::icon("arrow-right").size(rems(0.75f)).color(theme.colors.muted_foreground))
            .child(render_git_path_label(theme, row.path, false, false));
    return render_git_path_label(theme, row.path, false, row.kind == ChangeKind::Deleted);
}

} // namespace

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
    // Untracked and conflicted files share a letter; status_tooltip and status_color tell them
    // apart.
    case ChangeKind::Untracked:
    case ChangeKind::Conflicted:
        return "U";
    }
    // Reached when `kind` holds a value that no case names.
    return "?";
}

std::string_view status_tooltip(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return "Added";
    case ChangeKind::Modified:
        return "Modified";
    case ChangeKind::Deleted:
        return "Deleted";
    case ChangeKind::Renamed:
        return "Renamed";
    case ChangeKind::TypeChanged:
        return "Type changed";
    case ChangeKind::Untracked:
        return "Untracked";
    case ChangeKind::Conflicted:
        return "Conflicted";
    }
    return "";
}

gui::Hsla staged_color(const kit::Theme& theme)
{
    return theme.is_dark() ? gui::hsla(0.375f, 0.75f, 0.55f, 1) : gui::hsla(0.3889f, 0.70f, 0.40f, 1);
}

gui::Hsla status_color(ChangeKind kind, const kit::Theme& theme)
{
    switch (kind) {
    case ChangeKind::Added:
    case ChangeKind::Untracked:
        return staged_color(theme);
    case ChangeKind::Modified:
        return theme.is_dark() ? gui::hsla(0.1333f, 0.90f, 0.62f, 1) : gui::hsla(0.1278f, 0.90f, 0.42f, 1);
    case ChangeKind::Deleted:
    case ChangeKind::Conflicted:
        return danger_color(theme);
    // These leave the switch for the blue below, as does a value without a case.
    case ChangeKind::Renamed:
    case ChangeKind::TypeChanged:
        break;
    }
    return ui::status_theme_ext::status_blue(theme);
}

// Works on two forms of the path: the cleaned full text, and the last component cut from the raw
// bytes. The directory is what remains of the full text once the name is taken off its end. For
// "src/git/status.cpp" that is 18 characters less 10, leaving "src/git/".
PathLabelParts path_label_parts(const std::string& path)
{
    std::string full = without_line_breaks(platform::unicode::to_utf8_lossy(path));
    std::string name;
    auto slash = path.rfind('/');
    std::string_view last
        = slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // A last component that is empty or not valid UTF-8 makes the whole cleaned path the name. The
    // sizes are then equal, so the directory stays empty.
    if (!last.empty() && platform::unicode::is_valid_utf8(last))
        name = without_line_breaks(std::string(last));
    else
        name = full;
    std::string directory;
    // The strict size test leaves the directory empty for a file at the root, and keeps the
    // subtraction from wrapping below zero. The suffix test ensures that what is cut off really is
    // the name.
    if (full.size() > name.size() && full.ends_with(name))
        directory = full.substr(0, full.size() - name.size());
    return { std::move(directory), std::move(name) };
}

gui::AnyElement render_git_path_label(const kit::Theme& theme, const std::string& path, bool muted_name, bool struck)
{
    auto parts = path_label_parts(path);
    // A flex item does not normally shrink below its content, so the zero minimum width is what
    // lets a long path give way in a narrow row.
    auto label = gui::h_flex().min_w(px(0)).flex_shrink().overflow_hidden();
    if (struck)
        label.line_through(gui::Strikethrough { .thickness = 1 });
    // The directory takes all the shrinking and loses its start first, so the folders nearest the
    // file stay readable.
    if (!parts.directory.empty())
        label.child(gui::div()
                        .min_w(px(0))
                        .flex_shrink()
                        .text_ellipsis_start()
                        .text_color(theme.colors.muted_foreground)
                        .child(std::move(parts.directory)));
    // Neither shrinking nor wrapping keeps the file name whole on one line, at the directory's
    // expense.
    auto name = gui::div().flex_none().whitespace_nowrap().child(std::move(parts.name));
    if (muted_name)
        name.text_color(theme.colors.muted_foreground);
    return std::move(label).child(std::move(name));
}

// Takes the entries by value so that their strings can be moved into the rows. The selected path
// and the selected index are left as they were.
void GitFileListDelegate::set_rows(std::vector<RepoStatusEntry> entries, bool grouped)
{
    rows_.clear();
    rows_.reserve(entries.size());
    for (auto& entry : entries)
        rows_.push_back(std::make_shared<const GitFileRow>(
            GitFileRow { std::move(entry.path), std::move(entry.old_path), entry.staging, entry.kind }));
    grouped_ = grouped;
    sections_.clear();
    // The unified view gets its one section even when there are no rows, unlike the grouped view,
    // which then has none.
    if (!grouped) {
        sections_.push_back(GitFileSection { {}, rows_, false });
        return;
    }
    GitFileSection staged { {}, {}, true };
    GitFileSection changes { {}, {}, false };
    for (const auto& row : rows_) {
        // Two separate tests, not an else, so a partly staged row passes both. With a staged, b
        // partly staged and c unstaged, the sections hold a, b and b, c, sharing one object for b.
        if (row->staging != StagingState::Unstaged)
            staged.rows.push_back(row);
        if (row->staging != StagingState::Staged)
            changes.rows.push_back(row);
    }
    // Empty sections are left out, so section 0 is the changes section when nothing is staged.
    // Tell them apart by the `staged` flag, not by position.
    if (!staged.rows.empty()) {
        // The title reads the row count, so it must be made before the section is moved away.
        staged.title = "Staged Changes (" + std::to_string(staged.rows.size()) + ")";
        sections_.push_back(std::move(staged));
    }
    if (!changes.rows.empty()) {
        changes.title = "Changes (" + std::to_string(changes.rows.size()) + ")";
        sections_.push_back(std::move(changes));
    }
}

std::optional<kit::IndexPath> GitFileListDelegate::position_of(const std::string& path) const
{
    // Staged rows come first when present, so a partly staged path gives its staged position.
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].rows.size(); ++r)
            if (sections_[s].rows[r]->path == path)
                return kit::IndexPath { s, r };
    return std::nullopt;
}

const GitFileRow* GitFileListDelegate::row_at(kit::IndexPath index) const
{
    // The section is tested first, because the second half indexes with it.
    if (index.section >= sections_.size() || index.row >= sections_[index.section].rows.size())
        return nullptr;
    // The raw pointer does not keep the row alive, and set_rows drops the delegate's references to
    // it. Don't hold it across a reload.
    return sections_[index.section].rows[index.row].get();
}

std::size_t GitFileListDelegate::items_count(std::size_t section, gui::App&) const
{
    return section < sections_.size() ? sections_[section].rows.size() : 0;
}

gui::AnyElement GitFileListDelegate::render_section_header(std::size_t section, gui::Window&, kit::ListContext& cx)
{
    // The unified view has no headers, so its section yields an empty element.
    if (!grouped_ || section >= sections_.size())
        return {};
    const kit::Theme& theme = kit::Theme::of(cx);
    const GitFileSection& s = sections_[section];
    auto icon = s.staged ? kit::icon("circle-check").size(rems(0.75f)).color(staged_color(theme))
                         : kit::icon("minus").size(rems(0.75f)).color(theme.colors.muted_foreground);
    return gui::h_flex()
        .id(gui::ElementId("git-file-section", std::int64_t(section)))
        .items_center()
        .gap(rems(0.5f))
        .p_x(rems(0.5f))
        .p_y(rems(0.25f))
        .text_size(rems(0.875f))
        .text_color(theme.colors.muted_foreground)
        .child(std::move(icon))
        .child(gui::div().child(s.title));
}

gui::AnyElement GitFileListDelegate::render_empty(gui::Window&, kit::ListContext& cx)
{
    return gui::h_flex()
        .id("git-file-list-empty")
        .size_full()
        .items_center()
        .justify_center()
        .text_size(rems(0.875f))
        .text_color(kit::Theme::of(cx).colors.muted_foreground)
        .child("No changes");
}

// Builds one row in two layers: the status, icons and path at the left, and the buttons laid over
// the right end. The row number alone feeds the inner element ids, while the outer item's id also
// carries the section.
gui::AnyElement GitFileListDelegate::render_item(kit::IndexPath index, gui::Window&, kit::ListContext& cx)
{
    if (index.section >= sections_.size() || index.row >= sections_[index.section].rows.size())
        return {};
    const GitFileSection& section = sections_[index.section];
    // The click handlers copy this shared pointer, so the row they report on survives a set_rows
    // that happens before the click.
    std::shared_ptr<const GitFileRow> row = section.rows[index.row];
    const kit::Theme& theme = kit::Theme::of(cx);
    const auto i = std::int64_t(index.row);

    // In the grouped view the section decides the direction; in the unified view the file's state
    // does. A partly staged file therefore offers unstage under the staged header, stage under the
    // changes header, and unstage in the unified view.
    const bool unstages = grouped_ ? section.staged : row->staging != StagingState::Unstaged;
    auto actions = kit::button_group(gui::ElementId("file-actions", i));
    auto stage = kit::icon_button(gui::ElementId("stage", i), unstages ? "minus" : "plus")
                     .ghost()
                     .xsmall()
                     .tooltip(unstages ? "Unstage file" : "Stage file")
                     .on_click([actions = actions_, row, unstages](
                                   const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                         // The row's own click would open the file as well.
                         window.stop_propagation();
                         // The callbacks default to empty, and calling an empty std::function
                         // throws.
                         if (actions.stage_or_unstage)
                             actions.stage_or_unstage(
                                 row->path, unstages ? StageDirection::Unstage : StageDirection::Stage, row->kind, app);
                     });
    actions.child(std::move(stage));
    // Tests the file's state and not its section, so a partly staged file offers discard in both
    // sections.
    if (has_unstaged_changes(*row))
        actions.child(
            kit::icon_button(gui::ElementId("restore", i), "undo")
                .ghost()
                .xsmall()
                .tooltip("Discard changes")
                .on_click([actions = actions_, row](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                    // Keeps the click from reaching the row, as for the stage button.
                    window.stop_propagation();
                    if (actions.restore)
                        actions.restore(row->path, row->kind, app);
                }));

    auto left = gui::h_flex()
                    .items_center()
                    .gap(rems(0.5f))
                    .min_w(px(0))
                    .flex_shrink()
                    .child(gui::div()
                               .id(gui::ElementId("git-status-letter", i))
                               .w(px(15))
                               .min_w(px(15))
                               .flex_none()
                               .text_size(rems(0.75f))
                               .text_color(status_color(row->kind, theme))
                               .tooltip(kit::tooltip(std::string(status_tooltip(row->kind))))
                               .child(std::string(status_letter(row->kind))))
                    .child(state_icon(*row, index.row, theme))
                    .child(file_type_icon(row->path, theme))
                    .child(path_element(*row, theme));

    // The group name must match the one given to group_hover below, or the buttons never appear.
    // Relative positioning makes this row the anchor for the absolute button box, which takes no
    // layout space and hides the path's end behind its own background while hovered.
    auto content = gui::h_flex()
                       .group("file-row")
                       .items_center()
                       .gap(rems(0.5f))
                       .w_full()
                       .relative_position()
                       .child(std::move(left))
                       .child(gui::div()
                                  .absolute()
                                  .right(px(0))
                                  .bg(theme.colors.background)
                                  .rounded(px(theme.radius))
                                  .opacity(0)
                                  .group_hover("file-row", [](gui::Style& s) { s.opacity = 1; })
                                  .child(std::move(actions)));

    // Row numbers start again in each section, so the section goes into the id to keep equal
    // numbers apart.
    auto item = kit::list_item(gui::ElementId("git-file-row-" + std::to_string(index.section), i))
                    .selected(selected_index_ == index)
                    .rounded(px(theme.radius))
                    .child(std::move(content));
    // The highlight follows the path while `selected` above follows the position, so a partly
    // staged file is highlighted in both sections though at most one of them is the selected item.
    if (selected_path_ && *selected_path_ == row->path)
        item.bg(theme.colors.list_highlight.opacity(0.35f));
    return std::move(item).into_element();
}

} // namespace workspace::git_page
