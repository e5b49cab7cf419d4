#include "workspace/api/github_issue_details.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubIssueDetailsComment,
    { "id", &Self::id },
    { "body", &Self::body },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "user", &Self::user })

NORLA_JSON_RECORD(GithubIssueDetails,
    { "id", &Self::id },
    { "number", &Self::number },
    { "title", &Self::title },
    { "body", &Self::body },
    { "state", &Self::state },
    { "state_reason", &Self::state_reason },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "closed_at", &Self::closed_at },
    { "labels", &Self::labels },
    { "comments", &Self::comments },
    { "user", &Self::user },
    { "repository", &Self::repository })

NORLA_JSON_RECORD(GithubIssueDescriptionUpdate,
    { "id", &Self::id },
    { "number", &Self::number },
    { "body", &Self::body },
    { "updated_at", &Self::updated_at })

NORLA_JSON_RECORD(GithubIssueDetailsResponse,
    { "issue", &Self::issue })

NORLA_JSON_RECORD(GithubIssueDescriptionUpdateResponse,
    { "issue", &Self::issue })

NORLA_JSON_RECORD(GithubIssueCommentResponse,
    { "comment", &Self::comment })
// clang-format on

} // namespace workspace::api
