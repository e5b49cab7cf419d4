#pragma once

// The rules of the Overview's labels and people: which options are suggested for a query,
// and how an added label or person joins a list. Pure functions; any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_filter_options.h"

namespace workspace::github_pr_details_page {

inline constexpr std::size_t kPeopleSuggestions = 6;
inline constexpr std::size_t kLabelSuggestions = 8;

// `lower_names[i]` is `names[i]` lower-cased (full Unicode), made once per fetch.
struct LoweredNames {
    std::vector<std::string> lower;
};
[[nodiscard]] LoweredNames lower_names(std::span<const std::string> names);

// The first `limit` indexes of the options not already taken (ASCII case ignored) whose
// lower-cased name contains the trimmed, lower-cased query (every one for an empty query).
[[nodiscard]] std::vector<std::size_t> suggestion_indexes(std::span<const std::string> names,
    const LoweredNames& lowered, std::span<const std::string> taken, std::string_view query, std::size_t limit);

// Replaces the first label of the same name (ASCII case ignored), else appends.
void upsert_label(std::vector<api::GithubPullRequestLabel>& labels, api::GithubPullRequestLabel label);
// The option of `login` (ASCII case ignored) as the list shows it, else a bare entry of
// the trimmed login.
[[nodiscard]] api::GithubPullRequestFilterOptionUser find_filter_option_user(
    std::span<const api::GithubPullRequestFilterOptionUser> options, std::string_view login);
// Replaces the first entry of the same login (ASCII case ignored), else appends.
void upsert_filter_option_user(
    std::vector<api::GithubPullRequestFilterOptionUser>& users, api::GithubPullRequestFilterOptionUser user);

} // namespace workspace::github_pr_details_page
