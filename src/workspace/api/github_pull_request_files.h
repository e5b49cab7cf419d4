/*
 * Holds the records for the changed files and the commits of a pull request, each list wrapped in
 * a response struct that mirrors the JSON envelope. The declare macros here pair with the key
 * lists in the .cpp file, which tie each JSON key to a field.
 */
#pragma once

// The changed files and the commits of a pull request.

#include "platform/json/record.h"

#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubPullRequestFile {
    std::string filename;
    // The kind of change as the service names it; passed on uninterpreted.
    std::string status;
    // Absent when the service sends no diff text, as for the added image in the tests.
    std::optional<std::string> patch;
    // Set in the tests for a file that has an earlier path.
    std::optional<std::string> previous_filename;

    bool operator==(const GithubPullRequestFile&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFile);

struct GithubPullRequestFilesResponse {
    std::vector<GithubPullRequestFile> files;

    bool operator==(const GithubPullRequestFilesResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestFilesResponse);

struct GithubPullRequestCommitUser {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubPullRequestCommitUser&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCommitUser);

// An absent author or committer is distinct from one with an empty login: the whole account is
// optional, but one that is given must have a login.
struct GithubPullRequestCommit {
    std::string sha;
    std::string message;
    std::optional<std::string> authored_at;
    std::optional<std::string> committed_at;
    std::optional<std::string> parent_sha;
    std::optional<GithubPullRequestCommitUser> author;
    std::optional<GithubPullRequestCommitUser> committer;

    bool operator==(const GithubPullRequestCommit&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCommit);

struct GithubPullRequestCommitsResponse {
    std::vector<GithubPullRequestCommit> commits;

    bool operator==(const GithubPullRequestCommitsResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCommitsResponse);

} // namespace workspace::api
