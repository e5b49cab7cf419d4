#pragma once

// Whether and how a pull request can be merged, and what a merge did.

#include "platform/json/record.h"

#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

// Read and written as "merge", "squash", "rebase"; also reads {"squash": null}.
enum class GithubPullRequestMergeMethod { Merge, Squash, Rebase };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestMergeMethod);

enum class GithubPullRequestMergeReadinessStatus { Checking, Ready, Blocked, Forbidden, Draft, Closed, Merged };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestMergeReadinessStatus);

// `merged` false is a refused merge, not a failed call; `message` says why.
struct GithubPullRequestMergeResult {
    bool merged = false;
    std::string sha;
    std::string message;
    GithubPullRequestMergeMethod method = GithubPullRequestMergeMethod::Merge;

    bool operator==(const GithubPullRequestMergeResult&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestMergeResult);

struct GithubPullRequestMergeResultResponse {
    GithubPullRequestMergeResult merge_result;

    bool operator==(const GithubPullRequestMergeResultResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestMergeResultResponse);

struct GithubPullRequestMergeReadiness {
    GithubPullRequestMergeReadinessStatus status = GithubPullRequestMergeReadinessStatus::Checking;
    std::string message;
    std::string current_head_sha; // sent back as `expectedHeadSha` when merging
    std::vector<GithubPullRequestMergeMethod> available_methods;
    std::optional<GithubPullRequestMergeMethod> default_method;
    bool can_merge_now = false;
    bool viewer_can_merge = false;
    std::optional<std::string> mergeable_state;
    std::optional<bool> rebaseable;
    bool auto_merge_enabled = false;

    bool operator==(const GithubPullRequestMergeReadiness&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestMergeReadiness);

struct GithubPullRequestMergeReadinessResponse {
    GithubPullRequestMergeReadiness merge_readiness;

    bool operator==(const GithubPullRequestMergeReadinessResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestMergeReadinessResponse);

} // namespace workspace::api
