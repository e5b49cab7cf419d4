#pragma once

// The rules of the Overview's labels and people: which options are suggested for a query,
// and how an added label or person joins a list. Pure functions; any thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_filter_options.h"

namespace workspace::github_pr_details_page {

inline constexpr std::size_t kPeopleSuggestions = 6;
inline constexpr std::size_t kLabelSuggestions = 8;
// Avatars a reviewers or assignees row shows; one "+N" chip stands for the others.
inline constexpr std::size_t kShownAvatars = 10;

// `lower_names[i]` is `names[i]` lower-cased (full Unicode), made once per fetch.
struct LoweredNames {
    std::vector<std::string> lower;
};
[[nodiscard]] LoweredNames lower_names(std::span<const std::string> names);

// Which of the options `names` a list already holds (ASCII case ignored): `hold` each name
// of the list, then `taken()[i]` tells for option i. Keyed by the options, which stay few
// even when the list is long: one pass over each.
class TakenOptions {
public:
    explicit TakenOptions(std::span<const std::string> names);
    void hold(std::string_view name);
    [[nodiscard]] const std::vector<bool>& taken() const { return taken_; }

private:
    std::unordered_map<std::string, std::vector<std::size_t>> by_key_;
    std::vector<bool> taken_;
};

// The first `limit` indexes of the options not taken (`taken[i]`) whose lower-cased name
// contains the trimmed, lower-cased query (every one for an empty query).
[[nodiscard]] std::vector<std::size_t> suggestion_indexes(std::span<const std::string> names,
    const LoweredNames& lowered, const std::vector<bool>& taken, std::string_view query, std::size_t limit);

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
