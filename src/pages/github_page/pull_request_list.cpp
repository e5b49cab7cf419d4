#include "pages/github_page/pull_request_list.h"

#include "kit/icon.h"
#include "kit/theme.h"
#include "pages/github_shared/list_chrome.h"
#include "pages/github_shared/pull_request_rows.h"
#include "ui/text_match.h"

namespace workspace::github_page {
namespace {

bool contains_lower(std::string_view text, const std::string& lower_query)
{
    return ui::lower_unicode(text).find(lower_query) != std::string::npos;
}

} // namespace

GithubPullRequestRow::GithubPullRequestRow(api::GithubPullRequest pr)
    : key(github_shared::repo_label(pr.repository.owner, pr.repository.repo))
{
    pull_request = std::make_shared<const api::GithubPullRequest>(std::move(pr));
}

bool GithubPullRequestRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    const std::string q = ui::lower_unicode(query);
    return contains_lower(pull_request->title, q)
        || contains_lower(github_shared::pull_request_author_display_name(pull_request->author), q)
        || contains_lower(key, q);
}

std::vector<SharedPullRequestRow> pull_request_rows(std::vector<api::GithubPullRequest> pull_requests)
{
    std::vector<SharedPullRequestRow> rows;
    rows.reserve(pull_requests.size());
    for (auto& pr : pull_requests)
        rows.push_back(std::make_shared<const GithubPullRequestRow>(std::move(pr)));
    return rows;
}

float GithubPullRequestListDelegate::item_height(std::size_t index) const
{
    const auto& entries = grouped_.entries();
    if (index >= entries.size())
        return 0;
    if (entries[index].is_header())
        return kHeaderHeight;
    return entries[index].row->pull_request->labels.empty() ? kRowHeight : kLabelledRowHeight;
}

std::optional<kit::ListItem> GithubPullRequestListDelegate::render_item(std::size_t index, gui::Window&, Context& cx)
{
    const auto& entries = grouped_.entries();
    if (index >= entries.size())
        return std::nullopt;
    const auto& entry = entries[index];
    // As tall as its slot, so a selected entry's highlight fills it; a header's own box
    // leaves room for 1 px above and below.
    auto item = kit::list_item(gui::ElementId("github-variable-list-item", std::int64_t(index)))
                    .selected(selected_index_ == index)
                    .min_h(gui::px(item_height(index)));
    if (entry.is_header())
        return std::move(item)
            .p_y(gui::px(1))
            .child(github_shared::repo_section_header(entry.title, entry.collapsed, cx));
    return std::move(item).child(gui::v_flex().w_full().child(
        github_shared::pull_request_list_row_body(*entry.row->pull_request, true, kit::Theme::of(cx))));
}

gui::AnyElement GithubPullRequestListDelegate::render_empty(gui::Window&, Context& cx)
{
    const auto& colors = kit::Theme::of(cx).colors;
    return gui::v_flex()
        .id("github-pull-requests-empty")
        .size_full()
        .items_center()
        .justify_center()
        .gap(gui::rems(0.5f))
        .text_color(colors.muted_foreground)
        .child(kit::icon("icons/inbox.svg").size(gui::rems(1.5f)).color(colors.muted_foreground))
        .child(gui::div().text_size(gui::rems(0.875f)).child("No pull request found"));
}

gui::AnyElement GithubPullRequestListDelegate::render_loading(gui::Window&, Context& cx)
{
    return github_shared::pull_request_list_loading_skeleton(cx);
}

gui::Task<void> GithubPullRequestListDelegate::perform_search(const std::string& query, gui::Window&, Context&)
{
    grouped_.prepare(query);
    return gui::ready();
}

void GithubPullRequestListDelegate::confirm(bool, gui::Window&, Context& cx)
{
    const auto& entries = grouped_.entries();
    if (!selected_index_ || *selected_index_ >= entries.size() || !entries[*selected_index_].is_header())
        return;
    grouped_.toggle_collapsed(std::string(entries[*selected_index_].title));
    cx.notify();
}

} // namespace workspace::github_page
