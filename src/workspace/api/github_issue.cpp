#include "workspace/api/github_issue.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM(GithubIssueStateReason, "completed", "reopened", "not_planned", "duplicate")

NORLA_JSON_RECORD(GithubIssueUser,
    { "login", &Self::login },
    { "name", &Self::name },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubIssue,
    { "id", &Self::id },
    { "number", &Self::number },
    { "title", &Self::title },
    { "state", &Self::state },
    { "state_reason", &Self::state_reason },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "closed_at", &Self::closed_at },
    { "labels", &Self::labels },
    { "comments_count", &Self::comments_count },
    { "user", &Self::user },
    { "repository", &Self::repository })

NORLA_JSON_RECORD(GithubRepositoryPullRequestsResponse,
    { "pullRequests", &Self::pull_requests },
    { "pullRequestCount", &Self::pull_request_count },
    { "page", &Self::page, json::defaulted },
    { "perPage", &Self::per_page, json::defaulted },
    { "totalPages", &Self::total_pages, json::defaulted })

NORLA_JSON_RECORD(GithubRepositoryIssuesResponse,
    { "issues", &Self::issues },
    { "issueCount", &Self::issue_count },
    { "page", &Self::page, json::defaulted },
    { "perPage", &Self::per_page, json::defaulted },
    { "totalPages", &Self::total_pages, json::defaulted })
// clang-format on

} // namespace workspace::api
