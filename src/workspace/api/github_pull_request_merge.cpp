#include "workspace/api/github_pull_request_merge.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM_OR_OBJECT(GithubPullRequestMergeMethod, "merge", "squash", "rebase")

NORLA_JSON_ENUM(GithubPullRequestMergeReadinessStatus,
    "checking", "ready", "blocked", "forbidden", "draft", "closed", "merged")

NORLA_JSON_RECORD(GithubPullRequestMergeResult,
    { "merged", &Self::merged },
    { "sha", &Self::sha },
    { "message", &Self::message },
    { "method", &Self::method })

NORLA_JSON_RECORD(GithubPullRequestMergeResultResponse,
    { "mergeResult", &Self::merge_result })

NORLA_JSON_RECORD(GithubPullRequestMergeReadiness,
    { "status", &Self::status },
    { "message", &Self::message },
    { "current_head_sha", &Self::current_head_sha },
    { "available_methods", &Self::available_methods },
    { "default_method", &Self::default_method },
    { "can_merge_now", &Self::can_merge_now },
    { "viewer_can_merge", &Self::viewer_can_merge },
    { "mergeable_state", &Self::mergeable_state },
    { "rebaseable", &Self::rebaseable },
    { "auto_merge_enabled", &Self::auto_merge_enabled })

NORLA_JSON_RECORD(GithubPullRequestMergeReadinessResponse,
    { "mergeReadiness", &Self::merge_readiness })
// clang-format on

} // namespace workspace::api
