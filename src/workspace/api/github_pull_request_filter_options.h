#pragma once

// Suggestions for the filter inputs of a set of repositories, and the answers of the
// pull-request search and of the suggestions request.

#include "platform/json/record.h"
#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_filter_option_user.h"

#include <string>
#include <vector>

namespace workspace::api {

struct GithubPullRequestFilterOptionLabel {
    std::string name;

    bool operator==(const GithubPullRequestFilterOptionLabel&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFilterOptionLabel);

// A missing list reads as empty; null rejects.
struct GithubPullRequestFilterOptions {
    std::vector<GithubPullRequestFilterOptionLabel> labels;
    std::vector<GithubPullRequestFilterOptionUser> authors;
    std::vector<GithubPullRequestFilterOptionUser> assignees;

    bool operator==(const GithubPullRequestFilterOptions&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFilterOptions);

struct GithubPullRequestFilterOptionsResponse {
    GithubPullRequestFilterOptions options;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFilterOptionsResponse);

struct GithubPullRequestsResponse {
    std::vector<GithubPullRequest> pull_requests;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestsResponse);

} // namespace workspace::api
