#include "workspace/api/github_pull_request_filter_options.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubPullRequestFilterOptionLabel,
    { "name", &Self::name })

NORLA_JSON_RECORD(GithubPullRequestFilterOptions,
    { "labels", &Self::labels, json::defaulted },
    { "authors", &Self::authors, json::defaulted },
    { "assignees", &Self::assignees, json::defaulted })

NORLA_JSON_RECORD(GithubPullRequestFilterOptionsResponse,
    { "options", &Self::options })

NORLA_JSON_RECORD(GithubPullRequestsResponse,
    { "pullRequests", &Self::pull_requests })
// clang-format on

} // namespace workspace::api
