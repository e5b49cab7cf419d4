#include "workspace/api/github_pull_request_comments.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubPullRequestReviewCommentUser,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubPullRequestReviewComment,
    { "id", &Self::id },
    { "pull_request_review_id", &Self::pull_request_review_id },
    { "diff_hunk", &Self::diff_hunk },
    { "path", &Self::path },
    { "position", &Self::position },
    { "original_position", &Self::original_position },
    { "commit_id", &Self::commit_id },
    { "original_commit_id", &Self::original_commit_id },
    { "in_reply_to_id", &Self::in_reply_to_id },
    { "user", &Self::user },
    { "body", &Self::body },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "start_line", &Self::start_line },
    { "original_start_line", &Self::original_start_line },
    { "start_side", &Self::start_side },
    { "line", &Self::line },
    { "original_line", &Self::original_line },
    { "side", &Self::side })

NORLA_JSON_RECORD(GithubPullRequestCommentsResponse,
    { "comments", &Self::comments })

NORLA_JSON_RECORD(GithubPullRequestCommentResponse,
    { "comment", &Self::comment })

NORLA_JSON_RECORD(GithubPullRequestIssueCommentUser,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubPullRequestIssueComment,
    { "id", &Self::id },
    { "body", &Self::body },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "user", &Self::user })

NORLA_JSON_RECORD(GithubPullRequestIssueCommentsResponse,
    { "comments", &Self::comments })
// clang-format on

} // namespace workspace::api
