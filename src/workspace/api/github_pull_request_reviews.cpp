#include "workspace/api/github_pull_request_reviews.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM(GithubPullRequestReviewState, "COMMENTED", "APPROVED", "CHANGES_REQUESTED", "DISMISSED", "PENDING")

NORLA_JSON_ENUM(GithubPullRequestReviewEvent, "COMMENT", "APPROVE", "REQUEST_CHANGES")

NORLA_JSON_RECORD(GithubPullRequestReviewUser,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubPullRequestReview,
    { "id", &Self::id },
    { "body", &Self::body },
    { "state", &Self::state },
    { "submitted_at", &Self::submitted_at },
    { "commit_id", &Self::commit_id },
    { "html_url", &Self::html_url },
    { "user", &Self::user })

NORLA_JSON_RECORD(GithubPullRequestReviewsResponse,
    { "reviews", &Self::reviews })

NORLA_JSON_RECORD(GithubPullRequestReviewResponse,
    { "review", &Self::review })
// clang-format on

} // namespace workspace::api
