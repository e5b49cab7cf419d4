/*
 * Filters the palette's lists and draws their rows. For a search, prepare_search stores the
 * lower-cased query, keep tests one record against it, and render_row hands the record's icon and
 * label to palette_row. prepare_search has to run before keep whenever the query changes, or
 * records are judged by the previous text.
 */
#include "ui/command_palette_lists.h"

#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/theme.h"
#include "ui/text_match.h"
#include "ui/ui_icon_name.h"

namespace ui::command_palette {

namespace {

gui::AnyElement branch_icon()
{
    return kit::icon(std::string(icons::path(icons::UiIconName::GitBranch))).size(gui::rems(1));
}

gui::AnyElement branch_row(const CommandPaletteBranch& branch, std::size_t row, bool selected, gui::App& app)
{
    return palette_row(row, selected, branch_icon(), branch.name, app);
}

gui::AnyElement command_row(const CommandPaletteCommand& command, std::size_t row, bool selected, gui::App& app)
{
    return palette_row(row, selected, CommandPaletteCommand::icon(command.kind), command.title, app);
}

} // namespace

// The label takes the width left by the icon. A flex child does not normally shrink below its
// content, so the zero minimum width is what lets a long label be truncated.
gui::AnyElement palette_row(std::size_t row, bool selected, gui::AnyElement icon, std::string label, gui::App& app)
{
    // The row number keeps ids distinct within the list. The palette tests look rows up as
    // "command-palette-item-0" and onward, so a renamed id would make them see an empty list.
    return kit::list_item(gui::ElementId("command-palette-item", std::int64_t(row)))
        .selected(selected)
        .rounded(gui::px(kit::Theme::of(app).radius))
        .child(std::move(icon))
        .child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(std::move(label)));
}

void CommandListDelegate::prepare_search(const std::string& query)
{
    // Lowered once per search instead of once per record.
    lower_query_ = lower_unicode(query);
}
bool CommandListDelegate::keep(const CommandPaletteCommand& item, std::size_t) const
{
    // Both forms of the query are passed on, so they must stem from the same search.
    return item.matches_lower(query(), lower_query_);
}
gui::AnyElement CommandListDelegate::render_row(
    const CommandPaletteCommand& item, std::size_t row, bool selected, gui::App& app)
{
    return command_row(item, row, selected, app);
}

void BranchesListDelegate::prepare_search(const std::string& query)
{
    lower_query_ = lower_unicode(query);
}
bool BranchesListDelegate::keep(const CommandPaletteBranch& item, std::size_t) const
{
    return lower_contains(item.name, lower_query_);
}
gui::AnyElement BranchesListDelegate::render_row(
    const CommandPaletteBranch& item, std::size_t row, bool selected, gui::App& app)
{
    return branch_row(item, row, selected, app);
}

void BranchesListWithCommandsDelegate::prepare_search(const std::string& query)
{
    lower_query_ = lower_unicode(query);
}
bool BranchesListWithCommandsDelegate::keep(const BranchListWithCommands& item, std::size_t) const
{
    // The create rows are filtered like the branches, not pinned: typing "from" still finds
    // "Create branch from...".
    if (const auto* command = std::get_if<CommandPaletteCommand>(&item))
        return command->matches(lower_query_);
    // Anything but a command must be a branch here; a third alternative would make std::get throw.
    // The pointer is dereferenced unchecked, so lists must not hold null.
    const auto& branch = std::get<std::shared_ptr<const CommandPaletteBranch>>(item);
    return lower_contains(branch->name, lower_query_);
}
gui::AnyElement BranchesListWithCommandsDelegate::render_row(
    const BranchListWithCommands& item, std::size_t row, bool selected, gui::App& app)
{
    if (const auto* command = std::get_if<CommandPaletteCommand>(&item))
        return command_row(*command, row, selected, app);
    return branch_row(*std::get<std::shared_ptr<const CommandPaletteBranch>>(item), row, selected, app);
}

void RepositoriesListDelegate::prepare_search(const std::string& query)
{
    lower_query_ = lower_unicode(query);
}
bool RepositoriesListDelegate::keep(const CommandPaletteRepository& item, std::size_t) const
{
    // The whole path is searched, so a parent folder's name matches too.
    return lower_contains(item.path, lower_query_);
}
gui::AnyElement RepositoriesListDelegate::render_row(
    const CommandPaletteRepository& item, std::size_t row, bool selected, gui::App& app)
{
    return palette_row(row, selected, kit::icon("folder-open").size(gui::rems(1)), item.path, app);
}

void StashesListDelegate::prepare_search(const std::string& query)
{
    lower_query_ = lower_unicode(query);
}
bool StashesListDelegate::keep(const CommandPaletteStash& item, std::size_t) const
{
    std::string index = std::to_string(item.index);
    // Digits and "#" have no case, so plain find is enough. For index 12, "#1" and "2" match, but
    // "#2" does not.
    return lower_contains(item.message, lower_query_) || lower_contains(item.commit_id, lower_query_)
        || ("#" + index).find(lower_query_) != std::string::npos || index.find(lower_query_) != std::string::npos;
}
gui::AnyElement StashesListDelegate::render_row(
    const CommandPaletteStash& item, std::size_t row, bool selected, gui::App& app)
{
    return palette_row(row, selected, kit::icon("inbox").size(gui::rems(1)),
        "#" + std::to_string(item.index) + " " + item.message, app);
}

} // namespace ui::command_palette
