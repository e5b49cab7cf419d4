/*
 * Turns raw branch names into sorted entries that two branch pickers can search and show. The
 * names are cleaned first, then each is wrapped together with a lower-cased copy for searching,
 * and GithubRepoBranchSelect holds the result with an index to the selected entry. The dropdown's
 * entries are derived from those of the select and share their label strings. The index has a
 * meaning only for the list it was found in, so new entries should go in through set_items, which
 * looks the branch up again.
 */
#include "pages/github_repo_page/branch_items.h"

#include <algorithm>

#include "git/text.h"
#include "gui/div.h"
#include "kit/icon.h"
#include "kit/list.h"
#include "kit/theme.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

// A search runs over every branch on each keystroke: an ASCII query (the usual one) is
// lowered without the Unicode tables.
std::string lower_query(std::string_view query)
{
    // The cast matters where char is signed: the first byte of "é" in UTF-8, 0xC3, would be -61
    // there and pass as ASCII.
    if (std::ranges::all_of(query, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_lowercase(query);
    return git::to_lower_unicode(query);
}

} // namespace

std::vector<std::string> repo_branch_names(
    const std::vector<std::string>& names, const std::optional<std::string>& selected)
{
    std::vector<std::string> out;
    // One place more than the names, for the selected branch that may be added below.
    out.reserve(names.size() + 1);
    for (const std::string& name : names)
        if (std::string_view trimmed = trim_unicode_whitespace(name); !trimmed.empty())
            out.emplace_back(trimmed);
    std::ranges::sort(out);
    // unique drops only neighbouring equals, so the sort has to come first. {"main ", " Dev",
    // "main"} is trimmed and sorted to Dev, main, main and leaves Dev, main.
    out.erase(std::ranges::unique(out).begin(), out.end());
    if (selected) {
        std::string wanted(trim_unicode_whitespace(*selected));
        // Both searches need the sorted list, and inserting at the lower bound keeps it sorted:
        // "feature" goes between Dev and main.
        if (!wanted.empty() && !std::ranges::binary_search(out, wanted))
            out.insert(std::ranges::lower_bound(out, wanted), std::move(wanted));
    }
    return out;
}

// Members are initialised in the order of their declaration, so value, which moves name away, must
// stay declared after the two labels that read it.
GithubRepoBranchSelectItem::GithubRepoBranchSelectItem(std::string name)
    : label(std::make_shared<const std::string>(name))
    , label_lower(std::make_shared<const std::string>(git::to_lower_unicode(name)))
    , value(std::move(name))
{
}

bool GithubRepoBranchSelectItem::matches(std::string_view query) const
{
    return query.empty() || label_lower->find(lower_query(query)) != std::string::npos;
}

std::vector<GithubRepoBranchSelectItem> build_repo_branch_select_items(
    const std::vector<std::string>& names, const std::optional<std::string>& selected)
{
    std::vector<GithubRepoBranchSelectItem> items;
    // The loop keeps the returned vector alive, so its strings can be moved out.
    for (std::string& name : repo_branch_names(names, selected))
        items.emplace_back(std::move(name));
    return items;
}

void GithubRepoBranchSelect::set_items(
    std::vector<GithubRepoBranchSelectItem> entries, const std::optional<std::string>& branch)
{
    items = std::move(entries);
    // Runs after the new entries are in place, since the index must point into them.
    select_value(branch);
}

void GithubRepoBranchSelect::select_value(const std::optional<std::string>& branch)
{
    // Cleared first, so a missing or unknown branch leaves no selection rather than the previous
    // one.
    selected.reset();
    if (!branch)
        return;
    auto found = std::ranges::find(items, *branch, &GithubRepoBranchSelectItem::value);
    if (found != items.end())
        selected = std::size_t(found - items.begin());
}

std::optional<std::string> GithubRepoBranchSelect::selected_value() const
{
    // items can be changed without set_items, so an index past the end counts as no selection.
    if (!selected || *selected >= items.size())
        return std::nullopt;
    return items[*selected].value;
}

std::vector<const GithubRepoBranchSelectItem*> GithubRepoBranchSelect::search(std::string_view query) const
{
    // The pointers lead into items and are good only until that vector changes.
    std::vector<const GithubRepoBranchSelectItem*> out;
    for (const auto& item : items)
        if (item.matches(query))
            out.push_back(&item);
    return out;
}

bool GithubRepoBranchDropdownItem::matches(std::string_view query) const
{
    const std::string_view trimmed = trim_unicode_whitespace(query);
    return trimmed.empty() || label_lower->find(lower_query(trimmed)) != std::string::npos;
}

gui::AnyElement GithubRepoBranchDropdownItem::render_item(gui::Window&, gui::App&) const
{
    return gui::div()
        .min_w(gui::px(0))
        .max_w(gui::px(300))
        .flex_1()
        .text_size(gui::rems(0.8125f))
        .truncate()
        .child(*label);
}

gui::AnyElement GithubRepoBranchDropdownItem::render_selected(gui::Window&, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    return gui::h_flex()
        .min_w(gui::px(0))
        .flex_1()
        .items_center()
        .gap(gui::rems(0.375f))
        .text_size(gui::rems(0.8125f))
        .text_color(theme.colors.foreground)
        .child(kit::icon("icons/git-branch.svg").size(gui::rems(0.875f)).color(theme.colors.muted_foreground))
        .child(gui::div().min_w(gui::px(0)).truncate().child(*label));
}

std::vector<GithubRepoBranchDropdownItem> branch_dropdown_items(
    const std::vector<GithubRepoBranchSelectItem>& items, const std::optional<std::string>& selected)
{
    std::vector<GithubRepoBranchDropdownItem> out;
    out.reserve(items.size());
    // Only the shared pointers of the labels are copied, not their text.
    for (const auto& item : items)
        out.push_back({ item.label, item.label_lower, selected && *selected == item.value });
    return out;
}

} // namespace workspace::github_repo_page
