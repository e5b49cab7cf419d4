#include "workspace/api/github_pull_request_details.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubPullRequestDetails,
    { "node_id", &Self::node_id },
    { "number", &Self::number },
    { "title", &Self::title },
    { "state", &Self::state },
    { "draft", &Self::draft },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "merged_at", &Self::merged_at },
    { "merge_base_sha", &Self::merge_base_sha },
    { "base_sha", &Self::base_sha },
    { "head_sha", &Self::head_sha },
    { "base_ref_name", &Self::base_ref_name },
    { "head_ref_name", &Self::head_ref_name },
    { "body", &Self::body },
    { "author", &Self::author },
    { "assignees", &Self::assignees, json::defaulted },
    { "requested_reviewers", &Self::requested_reviewers, json::defaulted },
    { "comments", &Self::comments },
    { "review_comments", &Self::review_comments },
    { "commits", &Self::commits },
    { "additions", &Self::additions },
    { "deletions", &Self::deletions },
    { "changed_files", &Self::changed_files },
    { "labels", &Self::labels },
    { "repository", &Self::repository },
    { "head_repository", &Self::head_repository })

NORLA_JSON_RECORD(GithubPullRequestDetailsResponse,
    { "pullRequest", &Self::pull_request })

NORLA_JSON_RECORD(GithubPullRequestDescriptionUpdate,
    { "number", &Self::number },
    { "body", &Self::body },
    { "updated_at", &Self::updated_at })

NORLA_JSON_RECORD(GithubPullRequestDescriptionUpdateResponse,
    { "pullRequest", &Self::pull_request })
// clang-format on

} // namespace workspace::api
