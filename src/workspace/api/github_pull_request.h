#pragma once

// The short form of a pull request (search results, repository lists, the pull request of a
// branch) and the small records that it shares with the longer details record.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

// "open" or "closed"; a merged pull request is closed with a `merged_at` time.
enum class GithubPullRequestState { Open, Closed };
NORLA_JSON_ENUM_DECLARE(GithubPullRequestState);

// Every key may be missing: login "", no avatar, not a bot.
struct GithubPullRequestAuthor {
    std::string login;
    std::optional<std::string> avatar_url;
    bool is_bot = false;

    bool operator==(const GithubPullRequestAuthor&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestAuthor);

struct GithubPullRequestLabel {
    std::string name;
    std::optional<std::string> color; // as the service gives it, with or without "#"

    bool operator==(const GithubPullRequestLabel&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestLabel);

// A repository named by owner login and name.
struct GithubRepository {
    std::string owner;
    std::string repo;

    bool operator==(const GithubRepository&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepository);

// `created_at` defaults to "", `comments_count` to 0 and `author` to the empty author when
// their keys are missing; times are RFC 3339 texts kept as received.
struct GithubPullRequest {
    std::uint64_t number = 0;
    std::string title;
    GithubPullRequestState state = GithubPullRequestState::Open;
    std::string created_at;
    std::optional<std::string> closed_at;
    std::optional<std::string> merged_at;
    bool draft = false;
    std::string updated_at;
    std::uint64_t comments_count = 0;
    GithubPullRequestAuthor author;
    std::vector<GithubPullRequestLabel> labels;
    GithubRepository repository;

    bool operator==(const GithubPullRequest&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequest);

// Answer of creating a pull request and of looking one up by branch: a missing or null
// `pullRequest` means none.
struct GithubPullRequestResponse {
    std::optional<GithubPullRequest> pull_request;

    bool operator==(const GithubPullRequestResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestResponse);

} // namespace workspace::api
