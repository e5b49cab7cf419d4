#pragma once

// A pull request as its own page needs it, and the answer of a description edit.

#include "platform/json/record.h"
#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_filter_option_user.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

// `assignees` and `requested_reviewers` read a missing key as empty (null still rejects);
// `labels` must be sent. Times are RFC 3339 texts kept as received.
struct GithubPullRequestDetails {
    std::string node_id; // sent back as `pullRequestId` by the draft and ready calls
    std::uint64_t number = 0;
    std::string title;
    GithubPullRequestState state = GithubPullRequestState::Open;
    bool draft = false;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> merged_at;
    std::string merge_base_sha;
    std::string base_sha;
    std::string head_sha;
    std::string base_ref_name;
    std::string head_ref_name;
    std::optional<std::string> body;
    GithubPullRequestAuthor author;
    std::vector<GithubPullRequestFilterOptionUser> assignees;
    std::vector<GithubPullRequestFilterOptionUser> requested_reviewers;
    std::uint64_t comments = 0;
    std::uint64_t review_comments = 0;
    std::uint64_t commits = 0;
    std::uint64_t additions = 0;
    std::uint64_t deletions = 0;
    std::uint64_t changed_files = 0;
    std::vector<GithubPullRequestLabel> labels;
    GithubRepository repository;
    std::optional<GithubRepository> head_repository; // the fork holding the head branch

    bool operator==(const GithubPullRequestDetails&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestDetails);

struct GithubPullRequestDetailsResponse {
    GithubPullRequestDetails pull_request;

    bool operator==(const GithubPullRequestDetailsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestDetailsResponse);

// What a description edit gives back; the page takes `body` and `updated_at` from it.
struct GithubPullRequestDescriptionUpdate {
    std::uint64_t number = 0;
    std::optional<std::string> body;
    std::string updated_at;

    bool operator==(const GithubPullRequestDescriptionUpdate&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestDescriptionUpdate);

struct GithubPullRequestDescriptionUpdateResponse {
    GithubPullRequestDescriptionUpdate pull_request;

    bool operator==(const GithubPullRequestDescriptionUpdateResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestDescriptionUpdateResponse);

} // namespace workspace::api
