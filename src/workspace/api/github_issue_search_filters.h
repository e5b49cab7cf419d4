#pragma once

// The filters of a repository's issue list, built by the repository page.

#include "workspace/api/github_pull_request_search_filters.h"

#include <string>
#include <vector>

namespace workspace::api {

struct GithubIssueSearchFilters {
    // Kept for symmetry with the pull-request filters; the issue list never sends it.
    std::vector<std::string> repos;
    std::vector<std::string> labels;
    std::vector<std::string> authors;
    std::vector<std::string> assignees;
    GithubPullRequestSearchSort sort = GithubPullRequestSearchSort::UpdatedDesc;

    bool operator==(const GithubIssueSearchFilters&) const = default;
};

} // namespace workspace::api
