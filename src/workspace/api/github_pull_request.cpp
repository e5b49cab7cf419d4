#include "workspace/api/github_pull_request.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM(GithubPullRequestState, "open", "closed")

NORLA_JSON_RECORD(GithubPullRequestAuthor,
    { "login", &Self::login, json::defaulted },
    { "avatar_url", &Self::avatar_url },
    { "is_bot", &Self::is_bot, json::defaulted })

NORLA_JSON_RECORD(GithubPullRequestLabel,
    { "name", &Self::name },
    { "color", &Self::color })

NORLA_JSON_RECORD(GithubRepository,
    { "owner", &Self::owner },
    { "repo", &Self::repo })

NORLA_JSON_RECORD(GithubPullRequest,
    { "number", &Self::number },
    { "title", &Self::title },
    { "state", &Self::state },
    { "created_at", &Self::created_at, json::defaulted },
    { "closed_at", &Self::closed_at },
    { "merged_at", &Self::merged_at },
    { "draft", &Self::draft },
    { "updated_at", &Self::updated_at },
    { "comments_count", &Self::comments_count, json::defaulted },
    { "author", &Self::author, json::defaulted },
    { "labels", &Self::labels },
    { "repository", &Self::repository })

NORLA_JSON_RECORD(GithubPullRequestResponse,
    { "pullRequest", &Self::pull_request })
// clang-format on

} // namespace workspace::api
