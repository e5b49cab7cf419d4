#pragma once

// Issues as list items and one page of a repository's pull-request or issue list.

#include "platform/json/record.h"
#include "workspace/api/github_pull_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

enum class GithubIssueStateReason { Completed, Reopened, NotPlanned, Duplicate };
NORLA_JSON_ENUM_DECLARE(GithubIssueStateReason);

// The author of an issue or of an issue comment.
struct GithubIssueUser {
    std::string login;
    std::optional<std::string> name;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubIssueUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubIssueUser);

// `state` is free text as the service gives it ("open", "closed", …).
struct GithubIssue {
    std::uint64_t id = 0;
    std::uint64_t number = 0;
    std::string title;
    std::string state;
    std::optional<GithubIssueStateReason> state_reason;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> closed_at;
    std::vector<GithubPullRequestLabel> labels;
    std::uint64_t comments_count = 0;
    std::optional<GithubIssueUser> user;
    GithubRepository repository;

    bool operator==(const GithubIssue&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubIssue);

// One page; a missing `page`, `perPage` or `totalPages` reads as 1, 30 and 1.
struct GithubRepositoryPullRequestsResponse {
    std::vector<GithubPullRequest> pull_requests;
    std::uint64_t pull_request_count = 0;
    std::uint64_t page = 1;
    std::uint64_t per_page = 30;
    std::uint64_t total_pages = 1;

    bool operator==(const GithubRepositoryPullRequestsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryPullRequestsResponse);

struct GithubRepositoryIssuesResponse {
    std::vector<GithubIssue> issues;
    std::uint64_t issue_count = 0;
    std::uint64_t page = 1;
    std::uint64_t per_page = 30;
    std::uint64_t total_pages = 1;

    bool operator==(const GithubRepositoryIssuesResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryIssuesResponse);

} // namespace workspace::api
