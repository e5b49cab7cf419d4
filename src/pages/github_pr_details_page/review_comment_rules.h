#pragma once

// Where a review comment sits in the diff and what the diff editor is given for it. Pure
// functions of the loaded comments, callable from any thread.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "editor/review_rows.h"
#include "pages/github_pr_details_page/pr_state.h"
#include "workspace/api/github_pull_request_comments.h"

namespace workspace::github_pr_details_page {

using ReviewCommentsById = std::unordered_map<std::uint64_t, const api::GithubPullRequestReviewComment*>;

// A comment's place in the diff: its 1-based line on one side.
struct ReviewCommentDisplayAnchor {
    std::uint64_t display_line = 0; // `line` - 1
    bool new_side = true;
    std::uint64_t line = 1;
    bool operator==(const ReviewCommentDisplayAnchor&) const = default;
};

// The line is the comment's `line`, else its `start_line`, else its `original_line`; the
// side its `side`, else its `start_side` ("LEFT" exactly is the old side, anything else
// the new one). A reply lacking either borrows it from the comments it answers, found in
// `by_id`, climbing at most 32 steps. None without a line above 0.
[[nodiscard]] std::optional<ReviewCommentDisplayAnchor> resolve_review_comment_display_anchor(
    const api::GithubPullRequestReviewComment& comment, const ReviewCommentsById& by_id);

// "L10-12" for a range of different lines, "L7" for one line; from the anchor's line when
// the comment names none itself.
[[nodiscard]] std::string review_comment_line_label(
    const api::GithubPullRequestReviewComment& comment, const ReviewCommentDisplayAnchor& anchor);

// The changed file stored under `path`, else the renamed file whose previous path it is.
[[nodiscard]] std::shared_ptr<const GithubPrFileDiff> file_for_review_comment_path(
    const std::map<std::string, std::shared_ptr<const GithubPrFileDiff>>& files_by_path, std::string_view path);

// Ids of the comments written by `login` (ASCII case ignored); none without a login.
[[nodiscard]] std::vector<std::uint64_t> editable_review_comment_ids(
    std::span<const api::GithubPullRequestReviewComment> comments, const std::optional<std::string>& login);

// The editor's rows for the comments on exactly `path`, in list order, leaving out those
// without an anchor; times are relative to `now`.
[[nodiscard]] std::vector<editor::projection::ReviewComment> review_comment_rows(
    std::span<const api::GithubPullRequestReviewComment> comments, std::string_view path,
    std::chrono::system_clock::time_point now);

} // namespace workspace::github_pr_details_page
