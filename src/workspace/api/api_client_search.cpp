// Searching pull requests across repositories, and the filter suggestions.

#include "workspace/api/api_call.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

ApiResult<std::vector<GithubPullRequest>> ApiClient::fetch_github_pull_requests(
    const GithubPullRequestSearchFilters& filters) const
{
    // Sent as given: callers normalise the filters they keep.
    auto call = detail::authed_call(*this, Method::Post, "/github/pr/search");
    // The whole filter object travels as JSON under the "filters" key, not as query pairs like the
    // per-repository lists.
    call.json(detail::JsonBody().value("filters", filters));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    return TRY(detail::read_body<GithubPullRequestsResponse>(response)).pull_requests;
}

ApiResult<GithubPullRequestFilterOptions> ApiClient::fetch_github_pull_request_filter_options(
    std::span<const std::string> repos) const
{
    auto call = detail::authed_call(*this, Method::Post, "/github/pr/filter-options");
    // The span only borrows the caller's strings, so they are copied into a vector for the JSON
    // body. An empty span gives an empty list and the request is still sent.
    call.json(detail::JsonBody().value("repos", std::vector<std::string>(repos.begin(), repos.end())));
    auto response = TRY(detail::send(*this, call, StatusMapping::Plain));
    // Only the options member of the wrapper is returned.
    return TRY(detail::read_body<GithubPullRequestFilterOptionsResponse>(response)).options;
}

} // namespace workspace::api
