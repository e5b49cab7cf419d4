// Reading the listing, repository, issue, file and notification answers: the example world
// of the fake backend must read, and each family rejects what its rules reject.

#include "tests/support/fake_backend/fake_backend.h"
#include "workspace/api/github_file_responses.h"
#include "workspace/api/github_issue.h"
#include "workspace/api/github_issue_details.h"
#include "workspace/api/github_notification.h"
#include "workspace/api/github_pull_request_filter_options.h"
#include "workspace/api/github_repository_details.h"
#include "workspace/api/github_user_repository.h"
#include "workspace/api/record_cases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using platform::json::read;
using testing::expect_read_cases;
using ::testing::HasSubstr;
using testing::replaced;
using testing::world_body;

// Covers two answers that both carry a "pullRequests" list: the search result and one page of a
// repository's list, which adds a count and paging keys.
TEST(ListingRecords, PullRequestSearchAndRepositoryPullRequestPages)
{
    std::string search = world_body("POST", "/github/pr/search", R"({"filters":{"authors":["@me"]}})");
    auto found = read<GithubPullRequestsResponse>(search);
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    ASSERT_EQ(found->pull_requests.size(), 3u);
    // #7 leaves its defaulted keys out.
    EXPECT_EQ(found->pull_requests[1].number, 7u);
    // An absent created_at reads as an empty text, not as an absent value, so code that uses the
    // date has to expect "".
    EXPECT_EQ(found->pull_requests[1].created_at, "");
    EXPECT_EQ(found->pull_requests[1].comments_count, 0u);

    // The merged filter exists only in the request. In the answer such a pull request has the
    // state "closed" and is told apart by its merged_at, which the two checks on the entry below
    // confirm.
    std::string page = world_body("GET", "/github/repos/acme/widgets/pr?state=merged&page=1");
    auto merged = read<GithubRepositoryPullRequestsResponse>(page);
    ASSERT_TRUE(merged.has_value()) << merged.error().to_string();
    ASSERT_EQ(merged->pull_requests.size(), 1u);
    EXPECT_EQ(merged->pull_requests[0].state, GithubPullRequestState::Closed);
    EXPECT_TRUE(merged->pull_requests[0].merged_at.has_value());

    // The paging keys may be left out, but the count may not, and a perPage that is present must
    // not be null. "merged" is refused as a state in the record. The text after the closing brace
    // in the last case shows that a body must be one JSON value and nothing more.
    expect_read_cases<GithubRepositoryPullRequestsResponse>({
        { "paging keys missing", R"({"pullRequests":[],"pullRequestCount":0})", "" },
        { "unknown key", replaced(page, R"("page")", R"("next":{"a":[1]},"page")"), "" },
        { "count missing", R"({"pullRequests":[],"page":1})", R"(missing key "pullRequestCount")" },
        { "perPage null", replaced(page, R"("perPage":30)", R"("perPage":null)"), "perPage" },
        { "merged state", replaced(page, R"("state":"closed")", R"("state":"merged")"), R"(unknown value "merged")" },
        { "count negative", replaced(page, R"("pullRequestCount":1)", R"("pullRequestCount":-1)"), "pullRequestCount" },
        { "page repeated", replaced(page, R"("page":1)", R"("page":1,"page":1)"), R"(duplicate key "page")" },
        { "trailing text", page + " []", "trailing" },
    });
    // An empty list is a valid result, whereas a null or absent list is an error. An answer
    // without results must therefore still send "[]".
    expect_read_cases<GithubPullRequestsResponse>({
        { "empty list", R"({"pullRequests":[],"other":1})", "" },
        { "member null", R"({"pullRequests":null})", "pullRequests" },
        { "member missing", R"({})", R"(missing key "pullRequests")" },
        { "not an object", R"("x")", "struct GithubPullRequestsResponse" },
    });
}

TEST(ListingRecords, IssuePagesAndIssueDetails)
{
    std::string page = world_body("GET", "/github/repos/acme/widgets/issues?state=closed&page=1");
    auto closed = read<GithubRepositoryIssuesResponse>(page);
    ASSERT_TRUE(closed.has_value()) << closed.error().to_string();
    ASSERT_EQ(closed->issues.size(), 2u);
    // The second issue covers two values at once: a reason other than "completed", and a null
    // user, which reads as absent.
    EXPECT_EQ(closed->issues[1].state_reason, GithubIssueStateReason::NotPlanned);
    EXPECT_EQ(closed->issues[1].user, std::nullopt);

    // The issue's state is plain text, so "locked" reads, while the reason is a fixed set and
    // "wontfix" is refused with the permitted texts listed. The identifiers probe the unsigned
    // 64-bit range: 18446744073709551615 is the largest value that fits, and one more must fail
    // instead of wrapping round to 0.
    expect_read_cases<GithubRepositoryIssuesResponse>({
        { "free-text state", replaced(page, R"("state":"closed")", R"("state":"locked")"), "" },
        { "reason null", replaced(page, R"("state_reason":"completed")", R"("state_reason":null)"), "" },
        { "unknown reason", replaced(page, R"("state_reason":"completed")", R"("state_reason":"wontfix")"),
            R"("completed", "reopened", "not_planned", "duplicate")" },
        { "user without login", replaced(page, R"("user":null)", R"("user":{"name":"x"})"), R"(missing key "login")" },
        { "comments_count missing", replaced(page, R"("comments_count":0,)", ""), R"(missing key "comments_count")" },
        { "id fractional", replaced(page, R"("id":2000012)", R"("id":2000012.5)"), "id" },
        { "id at u64 max", replaced(page, R"("id":2000012)", R"("id":18446744073709551615)"), "" },
        { "id past u64", replaced(page, R"("id":2000012)", R"("id":18446744073709551616)"), "id" },
        { "user not a record", replaced(page, R"("user":null)", R"("user":"x")"), "struct GithubIssueUser" },
        { "issueCount missing", R"({"issues":[]})", R"(missing key "issueCount")" },
    });

    std::string details = world_body("GET", "/github/repos/acme/widgets/issues/17");
    auto issue = read<GithubIssueDetailsResponse>(details);
    ASSERT_TRUE(issue.has_value()) << issue.error().to_string();
    EXPECT_EQ(issue->issue.number, 17u);
    // Both comments are looked at by index below, so the count has to stop the test first if it is
    // wrong.
    ASSERT_EQ(issue->issue.comments.size(), 2u);
    EXPECT_EQ(issue->issue.comments[0].id, 8101u);
    // The two absent members are spelled out so that the whole user is compared, not only the
    // login.
    EXPECT_EQ(issue->issue.comments[1].user, (GithubIssueUser { "jonas-k", std::nullopt, std::nullopt }));
    EXPECT_EQ(issue->issue.closed_at, std::nullopt);

    // Some edits put a spare key after the null, as in "comments":null,"c":[ for the list. The
    // rest of the original value then belongs to the spare key, which the reader skips, so the
    // text stays well-formed and the null alone decides the outcome. Renaming "labels" to "labelz"
    // removes a key in the same way.
    expect_read_cases<GithubIssueDetailsResponse>({
        { "optional fields null", replaced(details, R"("body":"When)", R"("body":null,"x":"When)"), "" },
        { "labels missing", replaced(details, R"("labels":[)", R"("labelz":[)"), R"(missing key "labels")" },
        { "comments null", replaced(details, R"("comments":[)", R"("comments":null,"c":[)"), "comments" },
        { "comment without created_at", replaced(details, R"("created_at":"2025-02-12T09:00:00Z",)", ""),
            R"(missing key "created_at")" },
        { "number negative", replaced(details, R"("number":17)", R"("number":-1)"), "number" },
        { "issue null", R"({"issue":null})", "issue" },
    });
    // Body and user are optional in a comment, but its id is not.
    expect_read_cases<GithubIssueCommentResponse>({
        { "comment without body and user", R"({"comment":{"id":1,"created_at":"a","updated_at":"b"}})", "" },
        { "comment without id", R"({"comment":{"created_at":"a","updated_at":"b"}})", R"(missing key "id")" },
    });
    // The answer to a changed description holds a reduced issue: four keys are enough, and of
    // these the body may be null.
    expect_read_cases<GithubIssueDescriptionUpdateResponse>({
        { "body null", R"({"issue":{"id":1,"number":2,"body":null,"updated_at":"t"}})", "" },
        { "updated_at missing", R"({"issue":{"id":1,"number":2}})", R"(missing key "updated_at")" },
    });
}

// These answers have no envelope: details, README and tree are read straight from the top-level
// object, and the branches from a top-level array.
TEST(ListingRecords, RepositoryDetailsReadmeTreeAndBranches)
{
    std::string details = world_body("GET", "/github/repos/acme/widgets");
    auto repository = read<GithubRepositoryDetails>(details);
    ASSERT_TRUE(repository.has_value()) << repository.error().to_string();
    EXPECT_EQ(repository->default_branch, "main");
    EXPECT_EQ(repository->license->spdx_id, "MIT");
    // The second repository supplies the absent side: no licence and no homepage, both of which
    // must read as absent and not as empty values.
    auto gadgets = read<GithubRepositoryDetails>(world_body("GET", "/github/repos/acme/gadgets"));
    ASSERT_TRUE(gadgets.has_value()) << gadgets.error().to_string();
    EXPECT_EQ(gadgets->license, std::nullopt);
    EXPECT_EQ(gadgets->homepage, std::nullopt);

    // Counts must be written as plain whole numbers. 1.5 is refused for its fraction, and 1e3 is
    // refused as well, although its value is exactly 1000. The licence may be absent as a whole,
    // but one that is sent needs its key.
    expect_read_cases<GithubRepositoryDetails>({
        { "size missing", replaced(details, R"("size":5120,)", ""), R"(missing key "size")" },
        { "owner null", replaced(details, R"("owner":{)", R"("owner":null,"o":{)"), "owner" },
        { "license without key", replaced(details, R"("key":"mit",)", ""), R"(missing key "key")" },
        { "stars fractional", replaced(details, R"("stargazers_count":1284)", R"("stargazers_count":1.5)"),
            "stargazers_count" },
        { "stars exponent", replaced(details, R"("stargazers_count":1284)", R"("stargazers_count":1e3)"),
            "stargazers_count" },
        { "null body", "null", "struct GithubRepositoryDetails" },
    });

    // Both README fields are optional, so "{}" is a valid answer. A bare null is not, because the
    // record itself must still be there.
    expect_read_cases<GithubRepositoryReadme>({
        { "example", world_body("GET", "/github/repos/acme/widgets/readme?ref=main"), "" },
        { "empty object", "{}", "" },
        { "null", "null", "struct GithubRepositoryReadme" },
        { "content not text", R"({"content":1})", "content" },
    });

    // The branch name contains a slash and stands unescaped in the path, so everything between
    // "trees/" and the question mark is the ref.
    std::string tree = world_body("GET", "/github/repos/acme/widgets/trees/feature/retry-budget?recursive=1");
    auto head = read<GithubRepositoryTree>(tree);
    ASSERT_TRUE(head.has_value()) << head.error().to_string();
    EXPECT_FALSE(head->truncated);
    EXPECT_EQ(head->tree.front().path, ".github");
    // Size is optional for a tree entry, and this first one comes without it. Code that adds up
    // sizes must allow for that.
    EXPECT_EQ(head->tree.front().size, std::nullopt);
    // An incomplete listing still reads; the flag merely reports it, so it is up to the caller to
    // look at it. The flag has to be a real boolean, and the text "false" is not converted.
    expect_read_cases<GithubRepositoryTree>({
        { "truncated true", replaced(tree, R"("truncated":false)", R"("truncated":true)"), "" },
        { "entry without type", replaced(tree, R"("type":"tree",)", ""), R"(missing key "type")" },
        { "truncated text", replaced(tree, R"("truncated":false)", R"("truncated":"false")"), "truncated" },
        { "tree missing", R"({"sha":"x","truncated":false})", R"(missing key "tree")" },
    });

    std::string branches = world_body("GET", "/github/repos/acme/widgets/branches");
    // The vector is the type being read, since no record wraps the list. An object with a
    // "branches" key is therefore refused with an error that asks for an array.
    auto list = read<std::vector<GithubRepositoryBranch>>(branches);
    ASSERT_TRUE(list.has_value()) << list.error().to_string();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE((*list)[0].protected_);
    EXPECT_EQ((*list)[1].name, "feature/retry-budget");
    // A record may also arrive as an array of its fields in order: ["s","u"] fills the commit's
    // sha and url. The array must be complete, so ["s"] fails with the expected number of elements
    // in the message. Reordering a record's fields would change what such an array means.
    expect_read_cases<std::vector<GithubRepositoryBranch>>({
        { "empty", "[]", "" },
        { "wrapped", R"({"branches":[]})", "array" },
        { "protected null", replaced(branches, R"("protected":true)", R"("protected":null)"), "protected" },
        { "commit without url", R"([{"name":"m","protected":false,"commit":{"sha":"s"}}])", R"(missing key "url")" },
        { "commit as array", R"([{"name":"m","protected":false,"commit":["s","u"]}])", "" },
        { "commit array too short", R"([{"name":"m","protected":false,"commit":["s"]}])",
            "struct GithubRepositoryBranchCommit with 2 elements" },
    });
}

TEST(ListingRecords, UserRepositoriesFilesAndNotifications)
{
    std::string mine = world_body("GET", "/github/repos/me");
    auto repositories = read<GithubUserRepositoriesResponse>(mine);
    ASSERT_TRUE(repositories.has_value()) << repositories.error().to_string();
    ASSERT_EQ(repositories->repositories.size(), 2u);
    // The JSON key is "private", which is a C++ keyword, hence the underscore in the member's
    // name.
    EXPECT_TRUE(repositories->repositories[1].private_);
    EXPECT_EQ(repositories->repositories[1].owner_avatar_url, std::nullopt);
    // Text is not converted to a boolean, so "false" in quotes is refused. Unlike the owner's
    // avatar, updated_at is required.
    expect_read_cases<GithubUserRepositoriesResponse>({
        { "empty list", R"({"repositories":[]})", "" },
        { "empty object", "{}", R"(missing key "repositories")" },
        { "private as text", replaced(mine, R"("private":false)", R"("private":"false")"), "private" },
        { "updated_at missing", replaced(mine, R"(,"updated_at":"2025-03-04T07:05:00Z")", ""),
            R"(missing key "updated_at")" },
    });

    // The path and ref in these requests are percent-encoded where needed, as in src%2Ffetch.rs,
    // because they travel as query values. Null is accepted for the content, but a number is not.
    // The array of two fails because this record has a single field.
    expect_read_cases<GithubFileContentResponse>({
        { "example",
            world_body("GET",
                "/github/file?org=acme&repo=widgets&path=src%2Ffetch.rs&ref=1a954628a960aaef81d7b2d4521929579f3541e6"),
            "" },
        { "content null", R"({"content":null})", "" },
        { "content number", R"({"content":1})", "content" },
        { "array of two", "[null, null]", "struct GithubFileContentResponse with 1 element" },
    });
    // An empty file is not the same input as null content: the text is present and must come back
    // as "".
    auto empty_file = read<GithubFileContentResponse>(R"({"content":""})");
    ASSERT_TRUE(empty_file.has_value());
    EXPECT_EQ(empty_file->content, "");
    // The asset's content may be left out altogether. Giving the key twice is an error even when
    // both values are equal, so neither one silently wins.
    expect_read_cases<GithubFileAssetResponse>({
        { "example",
            world_body(
                "GET", "/github/file/asset?org=acme&repo=widgets&path=docs%2Fdiagram.png&ref=feature%2Fretry-budget"),
            "" },
        { "missing", "{}", "" },
        { "repeated", R"({"contentBase64":"","contentBase64":""})", R"(duplicate key "contentBase64")" },
    });
    // Here the one key is required: an answer without a url is rejected, unlike the file answers
    // above, which read from an empty object.
    expect_read_cases<GithubAssetResolveResponse>({
        { "example",
            world_body("GET", "/github/asset/resolve?url=https%3A%2F%2Fgithub.com%2Fuser-attachments%2Fassets%2F3f9c"),
            "" },
        { "url missing", "{}", R"(missing key "url")" },
    });

    std::string notifications = world_body("GET", "/github/notifications");
    auto list = read<GithubNotificationsResponse>(notifications);
    ASSERT_TRUE(list.has_value()) << list.error().to_string();
    ASSERT_EQ(list->notifications.size(), 3u);
    // The three entries differ in their optional parts: the first has an owner, the last has
    // neither owner nor last_read_at, and the second lacks the subject's latest comment.
    EXPECT_EQ(list->notifications[0].repository.owner->login, "acme");
    EXPECT_EQ(list->notifications[2].repository.owner, std::nullopt);
    EXPECT_EQ(list->notifications[2].last_read_at, std::nullopt);
    EXPECT_EQ(list->notifications[1].subject.latest_comment_url, std::nullopt);
    // Notification identifiers are text, so a bare number is refused, in contrast to the numeric
    // ids of issues and comments. In the last case the entry also lacks its other keys, yet the
    // error names the subject's type: a wrong value is reported as soon as it is met, before
    // absent keys are looked for.
    expect_read_cases<GithubNotificationsResponse>({
        { "empty list", R"({"notifications":[],"other":true})", "" },
        { "empty object", "{}", R"(missing key "notifications")" },
        { "numeric id", replaced(notifications, R"("id":"9100000001")", R"("id":9100000001)"), "id" },
        { "unread missing", replaced(notifications, R"("unread":true,)", ""), R"(missing key "unread")" },
        { "owner without login", replaced(notifications, R"({"login":"acme"})", R"({"avatar_url":null})"),
            R"(missing key "login")" },
        { "subject url null",
            replaced(notifications, R"("url":"https://api.github.com/repos/acme/widgets/pulls/42")", R"("url":null)"),
            "" },
        { "subject not a record", R"({"notifications":[{"subject":1}]})", "struct GithubNotificationSubject" },
    });
}

} // namespace
} // namespace workspace::api
