#pragma once

// A saved pull-request list of the home page: identifier, name and filter set. Only its
// filter set has a JSON form; its place among the lists is kept by the store.

#include "workspace/api/github_pull_request_search_filters.h"

#include <string>
#include <vector>

namespace workspace::api {

struct GithubHomePullRequestTab {
    // Stable identifier, the stored row's key.
    std::string id;
    // Shown on the list's tab.
    std::string name;
    GithubPullRequestSearchFilters filters;

    bool operator==(const GithubHomePullRequestTab&) const = default;
};

// `id` and `name` trimmed of Unicode white space (they may end up empty; the store drops
// such lists), the filters normalised.
[[nodiscard]] GithubHomePullRequestTab normalize_github_home_pull_request_tab(const GithubHomePullRequestTab& tab);

// The lists a new user starts with, in order: "My Open PRs" (authored by "@me") and
// "Need Review" (review requested from "@me").
[[nodiscard]] std::vector<GithubHomePullRequestTab> seed_github_home_pull_request_tabs();

} // namespace workspace::api
