#pragma once

// A repository as its page reads it: details, README, whole file tree and branches. These
// answers come without an envelope.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

struct GithubRepositoryDetailsOwner {
    std::string login;
    std::optional<std::string> avatar_url;

    bool operator==(const GithubRepositoryDetailsOwner&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryDetailsOwner);

struct GithubRepositoryLicense {
    std::string key;
    std::string name;
    std::optional<std::string> spdx_id;

    bool operator==(const GithubRepositoryLicense&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryLicense);

struct GithubRepositoryDetails {
    std::string name;
    std::string full_name;
    std::optional<std::string> description;
    std::optional<std::string> homepage;
    std::optional<std::string> language;
    std::string default_branch;
    std::uint64_t stargazers_count = 0;
    std::uint64_t forks_count = 0;
    std::uint64_t subscribers_count = 0;
    std::uint64_t open_issues_count = 0;
    // Kilobytes.
    std::uint64_t size = 0;
    std::optional<std::string> pushed_at;
    std::string html_url;
    GithubRepositoryDetailsOwner owner;
    std::optional<GithubRepositoryLicense> license;

    bool operator==(const GithubRepositoryDetails&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryDetails);

// `content` is the README's text as sent; nothing is decoded.
struct GithubRepositoryReadme {
    std::optional<std::string> path;
    std::optional<std::string> content;

    bool operator==(const GithubRepositoryReadme&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryReadme);

struct GithubRepositoryTreeEntry {
    // Full path from the repository root.
    std::string path;
    std::string mode;
    // "blob" for a file.
    std::string type;
    std::string sha;
    std::optional<std::uint64_t> size;
    std::optional<std::string> url;

    bool operator==(const GithubRepositoryTreeEntry&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryTreeEntry);

// Every level of the tree in one list; `truncated` when the service's listing is incomplete.
struct GithubRepositoryTree {
    std::string sha;
    std::optional<std::string> url;
    std::vector<GithubRepositoryTreeEntry> tree;
    bool truncated = false;

    bool operator==(const GithubRepositoryTree&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryTree);

struct GithubRepositoryBranchCommit {
    std::string sha;
    std::string url;

    bool operator==(const GithubRepositoryBranchCommit&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryBranchCommit);

struct GithubRepositoryBranch {
    std::string name;
    GithubRepositoryBranchCommit commit;
    bool protected_ = false; // JSON key "protected"

    bool operator==(const GithubRepositoryBranch&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubRepositoryBranch);

} // namespace workspace::api
