// One page of a repository's pull requests or issues, narrowed by the list's filters.

#include "workspace/api/api_call.h"
#include "workspace/core/unicode_text.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

namespace {

// One pair per entry, entries as stored: neither trimmed nor de-duplicated here.
void add_each(detail::Call& call, std::string_view key, const std::vector<std::string>& values)
{
    // Repeats the key for each entry: labels "bug" and "ui" give two label pairs, and an empty
    // vector adds nothing to the query.
    for (const std::string& value : values)
        call.query(std::string(key), value);
}

// Shared ending of both list queries. State and page are added on every call and passed on
// unchecked, so the caller chooses valid values.
void add_sort_state_and_page(
    detail::Call& call, GithubPullRequestSearchSort sort, std::string_view state, std::uint64_t page)
{
    // UpdatedDesc is expressed by leaving sort out; any other order is sent as its enum text.
    if (sort != GithubPullRequestSearchSort::UpdatedDesc)
        call.query("sort", std::string(platform::json::enum_text(sort)));
    call.query("state", std::string(state));
    call.query("page", std::to_string(page));
}

} // namespace

ApiResult<GithubRepositoryPullRequestsResponse> ApiClient::fetch_github_repository_pull_requests(std::string_view owner,
    std::string_view repo, const GithubPullRequestSearchFilters& filters, std::string_view state,
    std::uint64_t page) const
{
    auto path = TRY(detail::repository_path(owner, repo)) + "/pr";
    auto call = detail::authed_call(*this, Method::Get, std::move(path));
    add_each(call, "label", filters.labels);
    add_each(call, "author", filters.authors);
    add_each(call, "assignee", filters.assignees);
    add_each(call, "requested_reviewer", filters.requested_reviewers);
    // Any means no narrowing by review, so it is left out of the query.
    if (filters.review_status != GithubPullRequestReviewStatus::Any)
        call.query("review_status", std::string(platform::json::enum_text(filters.review_status)));
    // Sent only to exclude drafts; when drafts are wanted the parameter is absent, not "true".
    if (!filters.include_drafts)
        call.query("include_drafts", "false");
    // A base of blanks only counts as no base, so a blank field does not narrow the list to a
    // branch with an empty name.
    if (filters.base) {
        if (auto base = trim_unicode_whitespace(*filters.base); !base.empty())
            call.query("base", std::string(base));
    }
    add_sort_state_and_page(call, filters.sort, state, page);
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubRepositoryPullRequestsResponse>(response));
}

// State comes before the filters here but after them in the pull request call, so take care when
// copying a call from one to the other.
ApiResult<GithubRepositoryIssuesResponse> ApiClient::fetch_github_repository_issues(std::string_view owner,
    std::string_view repo, std::string_view state, const GithubIssueSearchFilters& filters, std::uint64_t page) const
{
    auto path = TRY(detail::repository_path(owner, repo)) + "/issues";
    auto call = detail::authed_call(*this, Method::Get, std::move(path));
    add_each(call, "label", filters.labels);
    add_each(call, "author", filters.authors);
    add_each(call, "assignee", filters.assignees);
    // The issue filters use the same sort enum as pull requests, which lets both lists share this
    // helper and its omitted default.
    add_sort_state_and_page(call, filters.sort, state, page);
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubRepositoryIssuesResponse>(response));
}

} // namespace workspace::api
