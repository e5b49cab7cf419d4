/*
 * Ties the pull-request search filters to their JSON form and brings them into a normal form. The
 * filter function copies the whole set, sends each of the five lists through
 * normalize_non_empty_list and trims the base by itself. That list function relies on
 * equal_ignoring_ascii_case to recognise repeats.
 */
#include "workspace/api/github_pull_request_search_filters.h"

#include "workspace/core/unicode_text.h"

#include <algorithm>

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM(GithubPullRequestReviewStatus, "any", "none", "required", "approved", "changes_requested")

NORLA_JSON_ENUM(GithubPullRequestSearchSort, "updated_desc", "created_desc", "created_asc", "comments_desc")

NORLA_JSON_RECORD(GithubPullRequestSearchFilters,
    { "repos", &Self::repos, json::defaulted },
    { "labels", &Self::labels, json::defaulted },
    { "authors", &Self::authors, json::defaulted },
    { "assignees", &Self::assignees, json::defaulted },
    { "requested_reviewers", &Self::requested_reviewers, json::defaulted },
    { "review_status", &Self::review_status, json::defaulted },
    { "include_drafts", &Self::include_drafts, json::defaulted },
    { "base", &Self::base, json::write_null },
    { "sort", &Self::sort, json::defaulted })
// clang-format on

namespace {

// Folding ASCII letters keeps the byte count, so texts of different length cannot match and the
// two lowercase copies are skipped.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ascii_lowercase(a) == ascii_lowercase(b);
}

} // namespace

std::vector<std::string> normalize_non_empty_list(std::span<const std::string> texts)
{
    std::vector<std::string> result;
    for (const std::string& text : texts) {
        // A view into the caller's text; only an entry that is kept gets copied, by emplace_back.
        std::string_view trimmed = trim_unicode_whitespace(text);
        if (trimmed.empty())
            continue;
        // Compares with the kept entries only, so "Bug" followed by "bug" leaves "Bug".
        bool seen = std::ranges::any_of(
            result, [&](const std::string& kept) { return equal_ignoring_ascii_case(kept, trimmed); });
        if (!seen)
            result.emplace_back(trimmed);
    }
    return result;
}

GithubPullRequestSearchFilters normalize_github_pull_request_filters(const GithubPullRequestSearchFilters& filters)
{
    GithubPullRequestSearchFilters result = filters;
    result.repos = normalize_non_empty_list(filters.repos);
    result.labels = normalize_non_empty_list(filters.labels);
    result.authors = normalize_non_empty_list(filters.authors);
    result.assignees = normalize_non_empty_list(filters.assignees);
    result.requested_reviewers = normalize_non_empty_list(filters.requested_reviewers);
    // Clears the copied base first, so one that is only white space ends up absent.
    result.base.reset();
    if (filters.base) {
        std::string_view trimmed = trim_unicode_whitespace(*filters.base);
        if (!trimmed.empty())
            result.base = std::string(trimmed);
    }
    return result;
}

} // namespace workspace::api
