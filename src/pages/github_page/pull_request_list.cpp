/*
 * Wraps fetched pull requests in shared rows and supplies the matching, heights and drawing that
 * the grouped list asks for. The repository label is computed once per row and serves both as
 * section key and as search text.
 */
#include "pages/github_page/pull_request_list.h"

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
    // The request is moved in the body, after `key` has been built from it. `pull_request` is
    // declared before `key`, so moving in the initializer list would empty `pr` first.
    pull_request = std::make_shared<const api::GithubPullRequest>(std::move(pr));
}

bool GithubPullRequestRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    // Lowered once here, as `contains_lower` converts just the text it searches.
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

float GithubPullRequestListDelegate::row_height(const GithubPullRequestRow& row) const
{
    // A request with labels gets 80 px instead of 56; the height must keep fitting what
    // `render_row` draws.
    return row.pull_request->labels.empty() ? kRowHeight : kLabelledRowHeight;
}

gui::AnyElement GithubPullRequestListDelegate::render_row(const GithubPullRequestRow& row, Context& cx)
{
    return gui::v_flex().w_full().child(
        github_shared::pull_request_list_row_body(*row.pull_request, true, kit::Theme::of(cx)));
}

gui::AnyElement GithubPullRequestListDelegate::render_loading(gui::Window&, Context& cx)
{
    return github_shared::pull_request_list_loading_skeleton(cx);
}

} // namespace workspace::github_page
