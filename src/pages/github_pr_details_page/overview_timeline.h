#pragma once

// The Overview's timeline: the pull request's commits interleaved with its conversation
// (conversation comments, submitted reviews, threads of review comments grouped under the
// comment they answer), in time order. Pure functions of the loaded lists; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "workspace/api/github_pull_request_comments.h"
#include "workspace/api/github_pull_request_files.h"
#include "workspace/api/github_pull_request_reviews.h"

namespace workspace::github_pr_details_page {

// The numbers appear in element ids and Markdown keys.
enum class GithubPrOverviewConversationKind : std::uint8_t { IssueComment = 0, Review = 1, ReviewThread = 2 };

struct GithubPrOverviewConversationReply {
    std::string created_at;
    std::string author_login;
    std::string body; // trimmed, or "No comment body."
    std::optional<std::string> author_avatar_url;
    std::uint64_t id = 0;
    bool operator==(const GithubPrOverviewConversationReply&) const = default;
};

struct GithubPrOverviewConversationItem {
    std::string occurred_at; // RFC 3339 as received; ordered as bytes
    std::string author_login; // "unknown" without a user
    std::vector<GithubPrOverviewConversationReply> replies; // threads only, in thread order
    std::vector<std::uint64_t> thread_comment_ids; // threads only, root first
    std::optional<std::string> author_avatar_url;
    std::optional<std::string> body; // absent only for a review without text
    std::uint64_t id = 0; // the comment, review or thread root
    GithubPrOverviewConversationKind kind = GithubPrOverviewConversationKind::IssueComment;
    std::optional<api::GithubPullRequestReviewState> review_state; // reviews only
    bool operator==(const GithubPrOverviewConversationItem&) const = default;
};

using GithubPrOverviewTimelineItem = std::variant<api::GithubPullRequestCommit, GithubPrOverviewConversationItem>;

// Every commit, conversation comment, listed review and review-comment thread of the
// lists, in timeline order: by time text, then commits before comments before reviews
// before threads, then by id (commits by SHA).
[[nodiscard]] std::vector<GithubPrOverviewTimelineItem> build_overview_timeline_items(
    std::span<const api::GithubPullRequestCommit> commits,
    std::span<const api::GithubPullRequestIssueComment> issue_comments,
    std::span<const api::GithubPullRequestReview> reviews,
    std::span<const api::GithubPullRequestReviewComment> review_comments);

// The top of `comment`'s chain of replies among `by_id` (at most 64 links; a comment
// answering itself ends the chain); its own id when the chain reaches a comment that is
// not loaded, or when `by_id` is empty.
[[nodiscard]] std::uint64_t resolve_review_comment_thread_root_id(const api::GithubPullRequestReviewComment& comment,
    const std::unordered_map<std::uint64_t, const api::GithubPullRequestReviewComment*>& by_id);

// The first non-blank line of `message` (looked for in its first 4 KiB), trimmed and cut
// as a shown title is; "No commit message" without one.
[[nodiscard]] std::string commit_subject(std::string_view message);

// What a commit entry shows of its commit.
struct CommitEntryTexts {
    std::string subject;
    std::string short_sha; // the first 7 characters
    std::string author; // author's login, else committer's, else "unknown"
    std::optional<std::string> avatar_url;
    std::optional<std::string> time; // committed, else authored; none without either
};
[[nodiscard]] CommitEntryTexts commit_entry_texts(const api::GithubPullRequestCommit& commit);

// The keys under which the Overview's Markdown documents keep their render state
// (unsigned arithmetic, wrapping).
[[nodiscard]] std::uint64_t description_markdown_key(std::uint64_t number);
[[nodiscard]] std::uint64_t conversation_markdown_key(
    std::uint64_t number, const GithubPrOverviewConversationItem& item);
[[nodiscard]] std::uint64_t reply_markdown_key(std::uint64_t item_key, std::uint64_t reply_id);

} // namespace workspace::github_pr_details_page
