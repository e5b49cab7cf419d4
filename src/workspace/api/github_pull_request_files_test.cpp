/*
 * Checks that the file list and the commit list of a pull request are read with their optional
 * parts either filled or absent. Both tests first compare an example body field by field or as
 * whole records, then try edited copies that leave out or mistype a key. One bad element is enough
 * to refuse the whole list.
 */
#include "workspace/api/github_pull_request_files.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

TEST(GithubPullRequestFilesRecords, ReadFilesWithOptionalPatchAndPreviousName)
{
    const std::string files(world_body("GET", "/github/pr/42/files?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestFilesResponse>(files);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    // The checks below reach index 3, so the test must stop here if the list is shorter.
    ASSERT_EQ(read->files.size(), 4u);
    EXPECT_EQ(read->files[1].previous_filename, std::nullopt);
    EXPECT_EQ(read->files[2].previous_filename, "docs/backoff.md");
    // The two {} are the patch and the previous name, in that order: an added image has neither.
    EXPECT_EQ(read->files[3], (GithubPullRequestFile { "docs/diagram.png", "added", {}, {} }));

    // The status is not checked against a list of known words, so an empty one is kept, but the
    // key itself must be there. That edit removes the comma in front of the key to keep the object
    // valid.
    expect_read_cases<GithubPullRequestFilesResponse>({
        { "empty list", R"({"files": []})", "" },
        { "empty status kept", replaced(files, R"("status":"added")", R"("status": "")"), "" },
        { "files missing", "{}", R"(missing key "files")" },
        { "files null", R"({"files": null})", "files" },
        { "file without status", replaced(files, R"(,"status":"added")", ""), R"(missing key "status")" },
        { "file not an object", R"({"files": [1]})", "struct GithubPullRequestFile" },
    });
}

TEST(GithubPullRequestFilesRecords, ReadCommitsWithOptionalAccounts)
{
    const std::string commits(world_body("GET", "/github/pr/42/commits?org=acme&repo=widgets"));
    auto read = platform::json::read<GithubPullRequestCommitsResponse>(commits);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    ASSERT_EQ(read->commits.size(), 2u);
    EXPECT_FALSE(read->commits[0].committer.has_value());
    // The values follow the order of the struct's fields. The authored time comes 17 seconds
    // before the committed time, so mixing up the two would fail.
    EXPECT_EQ(read->commits[1],
        (GithubPullRequestCommit { "1a954628a960aaef81d7b2d4521929579f3541e6",
            "Use retry budget in fetcher; document retries", "2025-03-04T14:20:45Z", "2025-03-04T14:21:02Z",
            "2f22765d04931a078909145ca628d2264c852d7d", GithubPullRequestCommitUser { "mira-dev", {} },
            GithubPullRequestCommitUser { "mira-dev", {} } }));

    // Being optional does not loosen the checks on an account that is present: an object without a
    // login and a bare string are both refused.
    expect_read_cases<GithubPullRequestCommitsResponse>({
        { "commit without message",
            replaced(commits, R"("message":"Use retry budget in fetcher; document retries",)", ""),
            R"(missing key "message")" },
        { "author without login",
            replaced(commits, R"("author":{"login":"mira-dev"})", R"("author": {"avatar_url": "a"})"),
            R"(missing key "login")" },
        { "author wrong type", replaced(commits, R"("author":{"login":"mira-dev"})", R"("author": "mira-dev")"),
            "struct GithubPullRequestCommitUser" },
    });
}

} // namespace
} // namespace workspace::api
