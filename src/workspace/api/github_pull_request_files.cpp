#include "workspace/api/github_pull_request_files.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(GithubPullRequestFile,
    { "filename", &Self::filename },
    { "status", &Self::status },
    { "patch", &Self::patch },
    { "previous_filename", &Self::previous_filename })

NORLA_JSON_RECORD(GithubPullRequestFilesResponse,
    { "files", &Self::files })

NORLA_JSON_RECORD(GithubPullRequestCommitUser,
    { "login", &Self::login },
    { "avatar_url", &Self::avatar_url })

NORLA_JSON_RECORD(GithubPullRequestCommit,
    { "sha", &Self::sha },
    { "message", &Self::message },
    { "authored_at", &Self::authored_at },
    { "committed_at", &Self::committed_at },
    { "parent_sha", &Self::parent_sha },
    { "author", &Self::author },
    { "committer", &Self::committer })

NORLA_JSON_RECORD(GithubPullRequestCommitsResponse,
    { "commits", &Self::commits })
// clang-format on

} // namespace workspace::api
