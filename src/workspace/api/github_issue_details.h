#pragma once

// One issue with its conversation, as the issue sheet shows it, and the answers of the
// issue writing calls.

#include "platform/json/record.h"
#include "workspace/api/github_issue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubIssueDetailsComment {
    // Used to edit or delete the comment.
    std::uint64_t id = 0;
    std::optional<std::string> body;
    std::string created_at;
    std::string updated_at;
    std::optional<GithubIssueUser> user;

    bool operator==(const GithubIssueDetailsComment&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueDetailsComment);

struct GithubIssueDetails {
    // The identifier, not the number.
    std::uint64_t id = 0;
    std::uint64_t number = 0;
    std::string title;
    std::optional<std::string> body;
    std::string state;
    std::optional<GithubIssueStateReason> state_reason;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> closed_at;
    std::vector<GithubPullRequestLabel> labels;
    std::vector<GithubIssueDetailsComment> comments;
    std::optional<GithubIssueUser> user;
    GithubRepository repository;

    bool operator==(const GithubIssueDetails&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueDetails);

// What the service returns after a description was replaced.
struct GithubIssueDescriptionUpdate {
    std::uint64_t id = 0;
    std::uint64_t number = 0;
    std::optional<std::string> body;
    std::string updated_at;

    bool operator==(const GithubIssueDescriptionUpdate&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueDescriptionUpdate);

struct GithubIssueDetailsResponse {
    GithubIssueDetails issue;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueDetailsResponse);

struct GithubIssueDescriptionUpdateResponse {
    GithubIssueDescriptionUpdate issue;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueDescriptionUpdateResponse);

struct GithubIssueCommentResponse {
    GithubIssueDetailsComment comment;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueCommentResponse);

} // namespace workspace::api
