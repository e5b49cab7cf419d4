#include "pages/git_page/branch_select_item.h"

#include "gui/div.h"
#include "kit/list.h"
#include "kit/theme.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

gui::Div label_box(const std::string& label)
{
    return gui::div()
        .min_w(gui::px(0))
        .flex_grow()
        .flex_shrink()
        .overflow_hidden()
        .text_size(gui::rems(0.875f))
        .child(gui::div().truncate().child(label));
}

} // namespace

BranchSelectItem::BranchSelectItem(std::string text, git::branch::BranchRef ref, bool is_selected)
    : label(std::make_shared<const std::string>(std::move(text)))
    , label_lower(std::make_shared<const std::string>(ascii_lower(*label)))
    , branch(std::move(ref))
    , selected(is_selected)
{
}

bool BranchSelectItem::matches(std::string_view query) const
{
    std::string q = ascii_lower(kit::trim_query(query));
    return q.empty() || label_lower->find(q) != std::string::npos;
}

gui::AnyElement BranchSelectItem::render_item(gui::Window&, gui::App&) const
{
    return label_box(*label).max_w(gui::px(310));
}

gui::AnyElement BranchSelectItem::render_selected(gui::Window&, gui::App& app) const
{
    return label_box(*label).text_color(kit::Theme::of(app).colors.foreground);
}

std::vector<BranchSelectItem> branch_select_items(std::vector<git::branch::BranchRef> branches,
    const std::optional<git::branch::BranchRef>& current, const std::optional<std::string>& detached_label)
{
    std::vector<BranchSelectItem> items;
    const bool detached = current && !current->is_remote && current->name == kDetachedHeadBranch;
    items.reserve(branches.size() + (detached ? 1 : 0));
    if (detached)
        items.emplace_back(detached_label ? "HEAD (" + *detached_label + ")" : std::string("HEAD (detached)"),
            git::branch::BranchRef { std::string(kDetachedHeadBranch), false }, true);
    for (auto& branch : branches) {
        const bool is_current = current && *current == branch;
        std::string name = branch.name;
        items.emplace_back(std::move(name), std::move(branch), is_current);
    }
    return items;
}

BranchRefreshResult read_branch_refresh(const std::filesystem::path& repo)
{
    BranchRefreshResult result;
    const std::string path = repo.string();
    auto branches = git::branch::list_branches(path);
    if (!branches)
        return result;
    result.branches = std::move(*branches);
    if (auto status = git::branch::current_branch_status(path))
        result.status = std::move(*status);
    if (result.status && result.status->branch == "HEAD")
        if (auto label = git::branch::detached_head_label(path))
            result.detached_label = std::move(*label);
    return result;
}

std::vector<BranchSelectItem> branch_select_items_for(BranchRefreshResult result)
{
    std::optional<git::branch::BranchRef> current;
    if (result.status)
        current = git::branch::BranchRef {
            result.status->branch == "HEAD" ? std::string(kDetachedHeadBranch) : result.status->branch, false
        };
    if (!result.branches)
        return {};
    return branch_select_items(std::move(*result.branches), current, result.detached_label);
}

} // namespace workspace::git_page
