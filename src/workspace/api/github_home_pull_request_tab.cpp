/*
 * Cleans a saved list field by field into a new value, leaving its input alone, and builds the
 * starting lists by setting one filter in each.
 */
#include "workspace/api/github_home_pull_request_tab.h"

#include "workspace/core/unicode_text.h"

namespace workspace::api {

GithubHomePullRequestTab normalize_github_home_pull_request_tab(const GithubHomePullRequestTab& tab)
{
    return {
        .id = std::string(trim_unicode_whitespace(tab.id)),
        .name = std::string(trim_unicode_whitespace(tab.name)),
        .filters = normalize_github_pull_request_filters(tab.filters),
    };
}

std::vector<GithubHomePullRequestTab> seed_github_home_pull_request_tabs()
{
    // The ids are fixed because they serve as row keys: changing one would make the list a
    // different row.
    GithubHomePullRequestTab mine { .id = "github-home-my-open-prs", .name = "My Open PRs" };
    mine.filters.authors = { "@me" };
    GithubHomePullRequestTab review { .id = "github-home-need-review", .name = "Need Review" };
    review.filters.requested_reviewers = { "@me" };
    return { mine, review };
}

} // namespace workspace::api
