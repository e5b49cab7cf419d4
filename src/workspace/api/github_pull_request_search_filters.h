#pragma once

// The filter set of a pull-request search: what the home page's saved lists store, what the
// search sends and what a repository's pull-request list turns into query pairs.
//
// JSON: read with `platform::json::read<GithubPullRequestSearchFilters>` and written with
// `platform::json::write`. The writer always gives all nine keys in field order (`base`
// as null when absent); the reader gives every missing key its default, so `{}` is the
// default set and texts stored before a key existed still load.

#include "platform/json/record.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace workspace::api {

enum class GithubPullRequestReviewStatus { Any, None, Required, Approved, ChangesRequested };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestReviewStatus);

enum class GithubPullRequestSearchSort { UpdatedDesc, CreatedDesc, CreatedAsc, CommentsDesc };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestSearchSort);

struct GithubPullRequestSearchFilters {
    // Full names, "owner/name".
    std::vector<std::string> repos;
    std::vector<std::string> labels;
    // Logins; "@me" stands for the signed-in user.
    std::vector<std::string> authors;
    std::vector<std::string> assignees;
    std::vector<std::string> requested_reviewers;
    GithubPullRequestReviewStatus review_status = GithubPullRequestReviewStatus::Any;
    bool include_drafts = true;
    // The base branch the pull requests target.
    std::optional<std::string> base;
    GithubPullRequestSearchSort sort = GithubPullRequestSearchSort::UpdatedDesc;

    bool operator==(const GithubPullRequestSearchFilters&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestSearchFilters);

// The texts trimmed of Unicode white space, empty ones dropped, and later entries dropped
// when they equal an earlier one ignoring ASCII letter case (other letters compare
// exactly). The first form of a text wins; order is kept.
[[nodiscard]] std::vector<std::string> normalize_non_empty_list(std::span<const std::string> texts);

// Each list normalised on its own; `base` trimmed and absent when nothing is left; the
// rest copied. Normalising twice changes nothing.
[[nodiscard]] GithubPullRequestSearchFilters normalize_github_pull_request_filters(
    const GithubPullRequestSearchFilters& filters);

} // namespace workspace::api
