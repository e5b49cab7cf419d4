#pragma once

// The rules of a filter token field (repositories, labels, people): which text a field
// adds, the duplicate test, removal, and the suggestions offered under the input. Every
// GitHub page that edits pull-request or issue filters uses these. Pure functions; any
// thread.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/api/github_pull_request_filter_option_user.h"

namespace workspace::github_shared {

// Suggestions shown under one field at most.
inline constexpr std::size_t kFilterSuggestionLimit = 6;
// The token meaning the signed-in user.
inline constexpr std::string_view kMeToken = "@me";

// ASCII letters compared without regard to case, every other byte exactly.
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// Appends `text` trimmed of Unicode white space unless that is empty or already listed
// (ASCII case ignored); true when the list changed.
bool push_filter_token(std::vector<std::string>& tokens, std::string_view text);
// Removes every entry equal to `token` (ASCII case ignored); true when one was removed.
bool remove_filter_token(std::vector<std::string>& tokens, std::string_view token);

// The `names`, in order, not yet chosen (ASCII case ignored) and, for a query that is not
// blank, containing it (both lower-cased with full Unicode case mapping); at most
// `kFilterSuggestionLimit`.
[[nodiscard]] std::vector<std::string> matching_name_suggestions(
    std::span<const std::string> names, std::string_view query, std::span<const std::string> chosen);

// People for a query: "@me" first when not chosen and the trimmed, lower-cased query is
// empty or part of "@me"; then up to six of `users` not chosen whose lower-cased login
// contains the query, skipping logins already offered; at most six in all. The "@me"
// entry has no avatar.
[[nodiscard]] std::vector<api::GithubPullRequestFilterOptionUser> matching_user_filter_suggestions(
    std::span<const api::GithubPullRequestFilterOptionUser> users, std::string_view query,
    std::span<const std::string> chosen);

// What Enter adds in a repository field: the suggestion naming the typed text exactly
// (ASCII case ignored) when there is one, else the first suggestion, else the typed
// text. The exact match wins so that a list never silently filters another repository
// than the one typed.
[[nodiscard]] std::string repository_token_for_enter(std::string_view typed, std::span<const std::string> suggestions);

} // namespace workspace::github_shared
