/*
 * Two separate families of records, each with its own user type, comment type and reply envelope.
 * Review comments carry a place in the diff and come as a list or singly; conversation comments
 * carry just text, times and a user. The .cpp maps each member to its JSON key, and members that
 * are not optional have to be present in the reply.
 */
#pragma once

// Review comments (on lines of the diff, threaded by replies) and conversation comments of a
// pull request.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubPullRequestReviewCommentUser {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubPullRequestReviewCommentUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReviewCommentUser);

// Line numbers and positions are signed; ids unsigned. Side texts are kept as received:
// only the exact "LEFT" means the base side.
struct GithubPullRequestReviewComment {
    std::uint64_t id = 0;
    std::optional<std::uint64_t> pull_request_review_id;
    std::string diff_hunk;
    std::string path;
    // Empty is different from 0, so test these optional numbers before using them.
    std::optional<std::int64_t> position;
    std::optional<std::int64_t> original_position;
    std::string commit_id;
    std::string original_commit_id;
    std::optional<std::uint64_t> in_reply_to_id;
    // Required here, while a conversation comment may come without a user.
    GithubPullRequestReviewCommentUser user;
    std::string body;
    std::string created_at;
    std::string updated_at;
    // Start of a range that ends at `line`: on one side, 10 and 12 cover three lines. Empty for a
    // comment on a single line.
    std::optional<std::int64_t> start_line;
    std::optional<std::int64_t> original_start_line;
    std::optional<std::string> start_side;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> original_line;
    std::optional<std::string> side;

    bool operator==(const GithubPullRequestReviewComment&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReviewComment);

struct GithubPullRequestCommentsResponse {
    std::vector<GithubPullRequestReviewComment> comments;

    bool operator==(const GithubPullRequestCommentsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCommentsResponse);

// Has no way to say "none": a reply without `comment` is a read error.
struct GithubPullRequestCommentResponse {
    GithubPullRequestReviewComment comment;

    bool operator==(const GithubPullRequestCommentResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCommentResponse);

struct GithubPullRequestIssueCommentUser {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubPullRequestIssueCommentUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestIssueCommentUser);

// A conversation comment; unlike an issue's comment its `body` is required.
struct GithubPullRequestIssueComment {
    std::uint64_t id = 0;
    std::string body;
    std::string created_at;
    std::string updated_at;
    std::optional<GithubPullRequestIssueCommentUser> user;

    bool operator==(const GithubPullRequestIssueComment&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestIssueComment);

// Shares the key `comments` with the review list, so the caller must pick the type that fits the
// call. Review comments read through this type would pass, with their diff places silently dropped
// as unknown keys.
struct GithubPullRequestIssueCommentsResponse {
    std::vector<GithubPullRequestIssueComment> comments;

    bool operator==(const GithubPullRequestIssueCommentsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestIssueCommentsResponse);

} // namespace workspace::api
