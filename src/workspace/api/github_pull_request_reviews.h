#pragma once

// Reviews of a pull request and the decision sent with a new one.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

// Exact upper-case texts; there is no fallback for others.
enum class GithubPullRequestReviewState { Commented, Approved, ChangesRequested, Dismissed, Pending };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestReviewState);

// What a submitted review says: "COMMENT", "APPROVE" or "REQUEST_CHANGES".
enum class GithubPullRequestReviewEvent { Comment, Approve, RequestChanges };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestReviewEvent);

struct GithubPullRequestReviewUser {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubPullRequestReviewUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReviewUser);

struct GithubPullRequestReview {
    std::uint64_t id = 0;
    std::optional<std::string> body;
    GithubPullRequestReviewState state = GithubPullRequestReviewState::Commented;
    std::optional<std::string> submitted_at;
    std::optional<std::string> commit_id;
    std::string html_url;
    std::optional<GithubPullRequestReviewUser> user;

    bool operator==(const GithubPullRequestReview&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReview);

struct GithubPullRequestReviewsResponse {
    std::vector<GithubPullRequestReview> reviews;

    bool operator==(const GithubPullRequestReviewsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReviewsResponse);

struct GithubPullRequestReviewResponse {
    GithubPullRequestReview review;

    bool operator==(const GithubPullRequestReviewResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestReviewResponse);

} // namespace workspace::api
