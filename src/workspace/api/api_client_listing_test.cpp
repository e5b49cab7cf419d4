// The listing, repository, issue, file and notification operations against the fake
// backend: what goes over the wire (method, path, query, body) and what comes back.

#include "tests/support/fake_backend/fake_backend.h"
#include "workspace/api/api_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace workspace::api {
namespace {

using test_support::FakeBackend;
using test_support::RecordedRequest;
using ::testing::HasSubstr;
namespace world = test_support::world;

// GoogleTest builds a new fixture for each test, so scripted answers, recorded requests and the
// token do not carry over from one test to the next.
class ApiClientListing : public ::testing::Test {
protected:
    ApiClientListing()
        : client(ApiClient::with_base_url(backend.base_url()).value())
    {
        // Tests start signed in. The one that checks unauthorized calls clears the token itself.
        client.set_bearer_token(std::string(world::kToken));
    }

    // The one request the operation sent.
    RecordedRequest only_request()
    {
        auto requests = backend.requests();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(requests.size(), 1u);
        // The empty record keeps back() off an empty vector when nothing was sent; the comparisons
        // that follow then fail with readable values.
        auto request = requests.empty() ? RecordedRequest {} : requests.back();
        // Forgetting the request lets the next call count from zero. A test that sends requests
        // without checking them has to clear them before it comes back here.
        backend.clear_requests();
        return request;
    }

    // Compares the whole request. Leaving out `query` or `json_body` is itself a check: the
    // request must then have no query, or no body and no Content-Type. Path and query are compared
    // in their encoded form.
    void expect_request(std::string_view method, std::string_view path, std::string_view query = {},
        std::optional<std::string_view> json_body = std::nullopt)
    {
        RecordedRequest request = only_request();
        EXPECT_EQ(request.method, method);
        EXPECT_EQ(request.path, path);
        EXPECT_EQ(request.query, query);
        EXPECT_EQ(request.body, json_body.value_or(""));
        EXPECT_EQ(
            request.header("Content-Type"), json_body ? std::optional<std::string>("application/json") : std::nullopt);
    }

    // Must stay declared before `client`: members are built in declaration order, and the client's
    // initialiser needs the backend's base URL.
    FakeBackend backend;
    ApiClient client;
};

// An unexpected success gives "(succeeded)", so the comparison fails with a clear text and error()
// is not called on a result that holds a value.
template<typename T> std::string error_text(const ApiResult<T>& result)
{
    return result ? "(succeeded)" : result.error().to_string();
}

TEST_F(ApiClientListing, SearchSendsTheFilterSetAsGiven)
{
    // Default filters are written out in full: empty lists as [], the absent base as null, and the
    // default review status, draft flag and sort order with their values.
    auto found = client.fetch_github_pull_requests(GithubPullRequestSearchFilters {});
    ASSERT_TRUE(found.has_value()) << found.error().to_string();
    EXPECT_EQ(found->size(), 3u);
    expect_request("POST", "/github/pr/search", "",
        R"({"filters":{"repos":[],"labels":[],"authors":[],"assignees":[],"requested_reviewers":[],)"
        R"("review_status":"any","include_drafts":true,"base":null,"sort":"updated_desc"}})");

    // The leading space, the labels that differ only in case and the blank base would not survive
    // normalising, so they show that the client sends the set untouched.
    GithubPullRequestSearchFilters unnormalised;
    unnormalised.labels = { " bug", "BUG" };
    unnormalised.base = "  ";
    ASSERT_TRUE(client.fetch_github_pull_requests(unnormalised).has_value());
    EXPECT_THAT(only_request().body, HasSubstr(R"("labels":[" bug","BUG"],)"));

    // Replaces the backend's answer for this route. A null list is a parse failure, not an empty
    // result, and the error has to name the field.
    backend.respond("POST", "/github/pr/search", 200, R"({"pullRequests":null})");
    EXPECT_THAT(error_text(client.fetch_github_pull_requests({})), HasSubstr("pullRequests"));
}

TEST_F(ApiClientListing, FilterOptionsSendTheRepositoriesInOrder)
{
    // The space before the second name must reach the wire, which shows that names are not trimmed
    // here.
    std::vector<std::string> repos { "acme/widgets", " acme/gadgets" };
    auto options = client.fetch_github_pull_request_filter_options(repos);
    ASSERT_TRUE(options.has_value()) << options.error().to_string();
    EXPECT_EQ(options->labels.size(), 4u);
    EXPECT_EQ(options->assignees[0].avatar_url, std::nullopt);
    expect_request("POST", "/github/pr/filter-options", "", R"({"repos":["acme/widgets"," acme/gadgets"]})");

    // An empty list is still sent as [] and the request is still made.
    ASSERT_TRUE(client.fetch_github_pull_request_filter_options({}).has_value());
    expect_request("POST", "/github/pr/filter-options", "", R"({"repos":[]})");
}

TEST_F(ApiClientListing, RepositoryPullRequestListBuildsItsQueryInOrder)
{
    // Starts from default filters and applies one change, so each case below shows only what
    // differs from the defaults.
    auto with = [](auto change) {
        GithubPullRequestSearchFilters filters;
        change(filters);
        return filters;
    };
    // `what` labels failures; `query` is the exact expected query string, so both the order and
    // the absence of pairs are checked.
    struct Case {
        std::string what;
        GithubPullRequestSearchFilters filters;
        std::string state;
        std::uint64_t page;
        std::string query;
    };
    // Values at their default are left out, so default filters give only state and page, which
    // come last in each case. A list gives one pair per entry. The no-break space (C2 A0 in UTF-8)
    // of the "blank base" case counts as blank, so the trimming is not limited to ASCII spaces.
    const Case cases[] = {
        { "defaults", {}, "open", 1, "state=open&page=1" },
        { "drafts excluded", with([](auto& f) { f.include_drafts = false; }), "open", 1,
            "include_drafts=false&state=open&page=1" },
        { "lists in order, as stored", with([](auto& f) {
             // Does not show up in the expected query: the repository is already fixed by the
             // path.
             f.repos = { "ignored/repo" };
             // The third, empty label is not dropped; it becomes "label=". Spaces inside a label
             // become "+".
             f.labels = { "bug", "good first issue", "" };
             f.authors = { "@me" };
             f.assignees = { "tess-w" };
             // The same login twice gives two pairs, because duplicates are not removed.
             f.requested_reviewers = { "jonas-k", "jonas-k" };
         }),
            "closed", 3,
            "label=bug&label=good+first+issue&label=&author=%40me&assignee=tess-w&requested_reviewer=jonas-k&"
            "requested_reviewer=jonas-k&state=closed&page=3" },
        { "every single-valued pair", with([](auto& f) {
             f.review_status = GithubPullRequestReviewStatus::ChangesRequested;
             f.include_drafts = false;
             // The tab and the spaces around the name are trimmed and its slash is encoded, giving
             // "base=release%2F1.0".
             f.base = "\t release/1.0 ";
             f.sort = GithubPullRequestSearchSort::CommentsDesc;
         }),
            "merged", 2,
            "review_status=changes_requested&include_drafts=false&base=release%2F1.0&sort=comments_desc&"
            "state=merged&page=2" },
        { "blank base", with([](auto& f) { f.base = " \xC2\xA0"; }), "open", 1, "state=open&page=1" },
        { "empty base", with([](auto& f) { f.base = ""; }), "open", 1, "state=open&page=1" },
    };
    for (const Case& c : cases) {
        auto page = client.fetch_github_repository_pull_requests("acme", "widgets", c.filters, c.state, c.page);
        ASSERT_TRUE(page.has_value()) << c.what << ": " << page.error().to_string();
        // Also clears the record, so the check for exactly one request holds again in the next
        // round.
        RecordedRequest request = only_request();
        EXPECT_EQ(request.method, "GET") << c.what;
        EXPECT_EQ(request.path, "/github/repos/acme/widgets/pr") << c.what;
        EXPECT_EQ(request.query, c.query) << c.what;
        EXPECT_EQ(request.body, "") << c.what;
    }

    // The loop looked at what was sent; this call looks at what is read from the answer.
    auto open = client.fetch_github_repository_pull_requests("acme", "widgets", {}, "open", 1);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->pull_request_count, 2u);
    EXPECT_EQ(open->pull_requests[1].number, 39u);
}

TEST_F(ApiClientListing, RepositoryIssueListSendsOnlyItsPairs)
{
    // `repos` is set only to show that it is ignored; the other fields must appear as pairs in the
    // order label, author, assignee, sort.
    GithubIssueSearchFilters filters {
        .repos = { "ignored/repo" },
        .labels = { "bug" },
        .authors = { "@me", "jonas-k" },
        .assignees = { "tess-w" },
        .sort = GithubPullRequestSearchSort::CreatedAsc,
    };
    auto page = client.fetch_github_repository_issues("acme", "widgets", "closed", filters, 1);
    ASSERT_TRUE(page.has_value()) << page.error().to_string();
    expect_request("GET", "/github/repos/acme/widgets/issues",
        "label=bug&author=%40me&author=jonas-k&assignee=tess-w&sort=created_asc&state=closed&page=1");

    // With default filters only state and page remain; the default sort order is not sent.
    auto open = client.fetch_github_repository_issues("acme", "widgets", "open", {}, 1);
    ASSERT_TRUE(open.has_value());
    expect_request("GET", "/github/repos/acme/widgets/issues", "state=open&page=1");
    EXPECT_EQ(open->issue_count, 2u);
    EXPECT_EQ(open->issues[0].number, 23u);
}

TEST_F(ApiClientListing, IssueOperationsUseTheIssuePaths)
{
    auto issue = client.fetch_github_repository_issue_details("acme", "widgets", 17);
    ASSERT_TRUE(issue.has_value()) << issue.error().to_string();
    EXPECT_EQ(issue->comments.size(), 2u);
    expect_request("GET", "/github/repos/acme/widgets/issues/17");

    // Clearing a description is a real update, so the empty text has to be in the body and not
    // left out.
    auto update = client.update_issue_description("acme", "widgets", 17, "");
    ASSERT_TRUE(update.has_value()) << update.error().to_string();
    EXPECT_EQ(update->body, "");
    expect_request("PATCH", "/github/repos/acme/widgets/issues/17", "", R"({"body":""})");

    // A pull request's conversation comment goes to the issue with its number.
    auto created = client.create_issue_comment("acme", "widgets", 42, " Ship it \"now\"\n");
    ASSERT_TRUE(created.has_value()) << created.error().to_string();
    EXPECT_EQ(created->body, " Ship it \"now\"\n");
    // The spaces, quotes and final newline arrive as given; JSON escaping is the only change, so
    // the quotes become \" and the newline \n.
    expect_request("POST", "/github/repos/acme/widgets/issues/42/comments", "", R"({"body":" Ship it \"now\"\n"})");

    auto edited = client.update_issue_comment("acme", "widgets", 17, 8101, "Edited");
    ASSERT_TRUE(edited.has_value()) << edited.error().to_string();
    EXPECT_EQ(edited->id, 8101u);
    expect_request("PATCH", "/github/repos/acme/widgets/issues/17/comments/8101", "", R"({"body":"Edited"})");

    EXPECT_TRUE(client.delete_issue_comment("acme", "widgets", 17, 8101).has_value());
    expect_request("DELETE", "/github/repos/acme/widgets/issues/17/comments/8101");

    // The failure status of a delete must reach the caller even though the operation returns no
    // record.
    EXPECT_EQ(error_text(client.delete_issue_comment("acme", "widgets", 17, 1)), "unexpected status: 404 Not Found");
}

TEST_F(ApiClientListing, RepositoryDetailsReadmeTreeBranchesAndUserRepositories)
{
    auto details = client.fetch_github_repository_details("acme", "widgets");
    ASSERT_TRUE(details.has_value()) << details.error().to_string();
    EXPECT_EQ(details->default_branch, "main");
    expect_request("GET", "/github/repos/acme/widgets");

    // Pairs of a ref and the query it should give. A ref is trimmed and its slash encoded; blank,
    // empty and absent refs all leave the query out, which asks for the default branch.
    const std::pair<std::optional<std::string_view>, std::string_view> readme_refs[] = {
        { " main\n", "ref=main" },
        { "feature/retry-budget", "ref=feature%2Fretry-budget" },
        { "  ", "" },
        { "", "" },
        { std::nullopt, "" },
    };
    for (auto [ref, query] : readme_refs) {
        auto readme = client.fetch_github_repository_readme("acme", "widgets", ref);
        ASSERT_TRUE(readme.has_value()) << readme.error().to_string();
        // The outer result says that the call worked, the inner optional that a README exists.
        // Both must hold before the content is read.
        ASSERT_TRUE(readme->has_value());
        EXPECT_THAT((*readme)->content.value_or(""), HasSubstr("# widgets"));
        expect_request("GET", "/github/repos/acme/widgets/readme", query);
    }
    // This repository has no README, and the 404 turns into a success that holds nothing.
    auto none = client.fetch_github_repository_readme("acme", "gadgets", std::nullopt);
    ASSERT_TRUE(none.has_value()) << none.error().to_string();
    EXPECT_EQ(*none, std::nullopt);
    // Only a 404 means "no README". A null body with status 200 is a malformed answer and must
    // fail.
    backend.respond("GET", "/github/repos/acme/widgets/readme", 200, "null");
    EXPECT_THAT(error_text(client.fetch_github_repository_readme("acme", "widgets", std::nullopt)),
        HasSubstr("struct GithubRepositoryReadme"));
    // A status other than 404 stays an error, and the text is the status, not the "boom" of the
    // body.
    backend.respond("GET", "/github/repos/acme/widgets/readme", 500, R"({"error":"boom"})");
    EXPECT_EQ(error_text(client.fetch_github_repository_readme("acme", "widgets", std::nullopt)),
        "unexpected status: 500 Internal Server Error");
    // The three calls above were not checked through expect_request(), so their records would
    // spoil the next count of one.
    backend.clear_requests();

    // In the tree path the slash of the branch name stays a separator, while the README query
    // above encodes it as %2F.
    auto tree = client.fetch_github_repository_tree("acme", "widgets", "feature/retry-budget");
    ASSERT_TRUE(tree.has_value()) << tree.error().to_string();
    EXPECT_FALSE(tree->truncated);
    expect_request("GET", "/github/repos/acme/widgets/trees/feature/retry-budget", "recursive=1");
    // An empty ref is not refused by the client: the request goes out with a path ending in
    // "/trees/", and the call fails on the answer.
    EXPECT_FALSE(client.fetch_github_repository_tree("acme", "widgets", "").has_value());
    expect_request("GET", "/github/repos/acme/widgets/trees/", "recursive=1");
    // Each segment between slashes is encoded by itself: "a b" becomes a%20b, ".." becomes %2E%2E,
    // and "c?d" becomes c%3Fd so that its question mark does not start the query.
    EXPECT_FALSE(client.fetch_github_repository_tree("acme", "widgets", "a b/../c?d").has_value());
    expect_request("GET", "/github/repos/acme/widgets/trees/a%20b/%2E%2E/c%3Fd", "recursive=1");

    auto branches = client.fetch_github_repository_branches("acme", "widgets");
    ASSERT_TRUE(branches.has_value()) << branches.error().to_string();
    EXPECT_EQ(branches->size(), 2u);
    expect_request("GET", "/github/repos/acme/widgets/branches");
    // The branches must come as a bare array; an object around the list is refused.
    backend.respond("GET", "/github/repos/acme/widgets/branches", 200, R"({"branches":[]})");
    EXPECT_THAT(error_text(client.fetch_github_repository_branches("acme", "widgets")), HasSubstr("expected array"));
    backend.clear_requests();

    auto mine = client.fetch_github_user_repositories();
    ASSERT_TRUE(mine.has_value()) << mine.error().to_string();
    EXPECT_EQ(mine->at(0).full_name, "acme/widgets");
    expect_request("GET", "/github/repos/me");
}

TEST_F(ApiClientListing, FileContentsAndAssetsTravelInTheQuery)
{
    std::string head(world::kHeadSha);
    auto text = client.fetch_github_file_content("acme", "widgets", "src/fetch.rs", head);
    ASSERT_TRUE(text.has_value()) << text.error().to_string();
    EXPECT_THAT(text->value_or(""), HasSubstr("budget: crate::retry::RetryBudget"));
    expect_request("GET", "/github/file", "org=acme&repo=widgets&path=src%2Ffetch.rs&ref=" + head);

    // The call fails, but its request is still worth checking: the empty ref is sent as "ref=",
    // and the space becomes "+" in a query where a path has %20.
    EXPECT_FALSE(client.fetch_github_file_content("acme", "widgets", "docs/my notes.md", "").has_value());
    expect_request("GET", "/github/file", "org=acme&repo=widgets&path=docs%2Fmy+notes.md&ref=");

    auto png = client.fetch_github_file_asset("acme", "widgets", "docs/diagram.png", "feature/retry-budget");
    ASSERT_TRUE(png.has_value()) << png.error().to_string();
    ASSERT_TRUE(png->has_value());
    // This is the decoded size. 73 bytes take 100 characters in padded Base64, so a result left
    // encoded would not match.
    EXPECT_EQ((*png)->size(), 73u);
    // The start of the PNG signature, which shows that raw bytes come back. The \x89 escape ends
    // before the "P" because that is not a hex digit.
    EXPECT_TRUE((*png)->starts_with("\x89PNG\r\n"));
    expect_request(
        "GET", "/github/file/asset", "org=acme&repo=widgets&path=docs%2Fdiagram.png&ref=feature%2Fretry-budget");

    struct AssetCase {
        std::string body;
        std::optional<std::string> bytes; // absent: no bytes
        std::string error; // non-empty: the call fails
    };
    // An empty string is a file of no bytes, while null or a missing field means no file. The
    // decoder refuses a line break inside the text and missing padding: "Zm9vYg" has 6 characters,
    // not a multiple of four. A value of the wrong type fails earlier, in parsing, with the
    // field's name.
    const AssetCase assets[] = {
        { R"({"contentBase64":""})", std::string(), "" },
        { R"({"contentBase64":null})", std::nullopt, "" },
        { R"({})", std::nullopt, "" },
        { R"({"contentBase64":"Zm9v\nYmFy"})", std::nullopt, "invalid base64" },
        { R"({"contentBase64":"Zm9vYg"})", std::nullopt, "invalid base64" },
        { R"({"contentBase64":1})", std::nullopt, "contentBase64" },
    };
    for (const AssetCase& c : assets) {
        backend.respond("GET", "/github/file/asset", 200, c.body);
        auto result = client.fetch_github_file_asset("acme", "widgets", "a.bin", "main");
        // The cases that must fail end here, since the checks below read a value.
        if (!c.error.empty()) {
            EXPECT_THAT(error_text(result), HasSubstr(c.error)) << c.body;
            continue;
        }
        ASSERT_TRUE(result.has_value()) << c.body << ": " << result.error().to_string();
        // Compares optionals, so empty bytes and no bytes count as different results.
        EXPECT_EQ(*result, c.bytes) << c.body;
    }
    // The loop left one unchecked request per case on record.
    backend.clear_requests();

    // The whole address travels as one query value, so its colon and slashes have to be encoded.
    std::string attachment = "https://github.com/user-attachments/assets/3f9c";
    auto resolved = client.resolve_github_asset_url(attachment);
    ASSERT_TRUE(resolved.has_value()) << resolved.error().to_string();
    EXPECT_EQ(*resolved, "https://attachments.example.com/1000002/3f9c.png?sig=abc123");
    expect_request("GET", "/github/asset/resolve", "url=https%3A%2F%2Fgithub.com%2Fuser-attachments%2Fassets%2F3f9c");
}

TEST_F(ApiClientListing, AssetResolutionFailsWithTheServiceMessageWhereFilesFailWithTheStatus)
{
    backend.respond("GET", "/github/asset/resolve", 403, R"({"error":"Attachment is private"})");
    auto refused = client.resolve_github_asset_url("https://github.com/user-attachments/assets/1");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(), "Attachment is private");
    // api_error() holds the status and message when the failure was mapped with ApiErrors; callers
    // can use it to react to a particular status.
    ASSERT_TRUE(refused.error().api_error().has_value());
    EXPECT_EQ(refused.error().api_error()->status, 403);

    // The body is not JSON and has no `error` text, so the message falls back to the status.
    backend.respond("GET", "/github/asset/resolve", 403, "<html>forbidden</html>");
    EXPECT_EQ(error_text(client.resolve_github_asset_url("x")), "unexpected status: 403 Forbidden");

    // Same status and same body as in the first case, but a file operation drops the service's
    // message and carries no ApiError.
    backend.respond("GET", "/github/file", 403, R"({"error":"Attachment is private"})");
    auto file = client.fetch_github_file_content("acme", "widgets", "README.md", "main");
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error().to_string(), "unexpected status: 403 Forbidden");
    EXPECT_FALSE(file.error().api_error().has_value());
}

TEST_F(ApiClientListing, NotificationsAreFetchedAndMarkedWithoutBodies)
{
    auto list = client.fetch_github_notifications();
    ASSERT_TRUE(list.has_value()) << list.error().to_string();
    // ASSERT, because the next check reads the first element.
    ASSERT_EQ(list->size(), 3u);
    EXPECT_TRUE(list->at(0).unread);
    expect_request("GET", "/github/notifications");

    EXPECT_TRUE(client.mark_notification_read("9100000001").has_value());
    // With no body argument, this also checks that marking sends neither a body nor a
    // Content-Type.
    expect_request("PATCH", "/github/notifications/9100000001/read");
    EXPECT_TRUE(client.mark_notification_done("9100000003").has_value());
    expect_request("DELETE", "/github/notifications/9100000003/done");

    // The 404 passed in is a notification id; the one in the expected text is the status of the
    // answer.
    EXPECT_EQ(error_text(client.mark_notification_done("404")), "unexpected status: 404 Not Found");
    expect_request("DELETE", "/github/notifications/404/done");
    // An id cannot reach another path.
    EXPECT_FALSE(client.mark_notification_read("../../users/me").has_value());
    // The slashes of the id become %2F, so it stays one path segment. Its dots stay as they are
    // because the segment is not just "..".
    expect_request("PATCH", "/github/notifications/..%2F..%2Fusers%2Fme/read");
}

// Every operation, as a call that reports its error text ("" on success).
using Operation = std::function<std::string(const ApiClient&)>;

// Turns results of different record types into plain text, so that all operations fit the one
// Operation type.
template<typename T> std::string outcome(const ApiResult<T>& result)
{
    return result ? "" : result.error().to_string();
}

// Lists the operations that take an owner and a repository; a new one belongs here so that the
// name and token tests below cover it. The lambdas capture both names by copy and can outlive this
// call.
std::vector<std::pair<std::string, Operation>> operations_on(std::string owner, std::string repo)
{
    return {
        { "repository pull requests",
            [=](const ApiClient& c) {
                return outcome(c.fetch_github_repository_pull_requests(owner, repo, {}, "open", 1));
            } },
        { "repository issues",
            [=](const ApiClient& c) { return outcome(c.fetch_github_repository_issues(owner, repo, "open", {}, 1)); } },
        { "issue",
            [=](const ApiClient& c) { return outcome(c.fetch_github_repository_issue_details(owner, repo, 17)); } },
        { "issue description",
            [=](const ApiClient& c) { return outcome(c.update_issue_description(owner, repo, 17, "x")); } },
        { "new issue comment",
            [=](const ApiClient& c) { return outcome(c.create_issue_comment(owner, repo, 17, "x")); } },
        { "edit issue comment",
            [=](const ApiClient& c) { return outcome(c.update_issue_comment(owner, repo, 17, 8101, "x")); } },
        { "delete issue comment",
            [=](const ApiClient& c) { return outcome(c.delete_issue_comment(owner, repo, 17, 8101)); } },
        { "details", [=](const ApiClient& c) { return outcome(c.fetch_github_repository_details(owner, repo)); } },
        { "readme",
            [=](const ApiClient& c) { return outcome(c.fetch_github_repository_readme(owner, repo, "main")); } },
        { "tree", [=](const ApiClient& c) { return outcome(c.fetch_github_repository_tree(owner, repo, "main")); } },
        { "branches", [=](const ApiClient& c) { return outcome(c.fetch_github_repository_branches(owner, repo)); } },
        { "file",
            [=](const ApiClient& c) {
                return outcome(c.fetch_github_file_content(owner, repo, "README.md", "main"));
            } },
        { "asset",
            [=](const ApiClient& c) { return outcome(c.fetch_github_file_asset(owner, repo, "README.md", "main")); } },
    };
}

TEST_F(ApiClientListing, RefusesUnsafeOwnerOrRepositoryNamesBeforeAnyRequest)
{
    // Each pair breaks the rule in one name only: a slash, "..", ".", "?", "#", "%", an empty name
    // and a space.
    const std::pair<std::string, std::string> names[] = {
        { "acme/x", "widgets" },
        { "acme", ".." },
        { ".", "widgets" },
        { "acme", "widgets?x=1" },
        { "acme", "widgets#top" },
        { "acme", "wid%67ets" },
        { "", "widgets" },
        { "acme", "wid gets" },
    };
    // Eight pairs with thirteen operations make 104 calls, each of which must fail.
    for (const auto& [owner, repo] : names) {
        for (const auto& [what, operation] : operations_on(owner, repo))
            EXPECT_NE(operation(client), "") << what << " with " << owner << " / " << repo;
    }
    // Errors alone would not prove the point, since the backend could have sent them; an empty
    // record shows that the names were refused in the client.
    EXPECT_TRUE(backend.requests().empty());

    // Names of the allowed alphabet pass, dots included.
    backend.respond("GET", "/github/repos/a.b_c-D9/x..y", 200,
        R"({"name":"x..y","full_name":"a.b_c-D9/x..y",)"
        R"("default_branch":"main","stargazers_count":0,"forks_count":0,"subscribers_count":0,"open_issues_count":0,)"
        R"("size":0,"html_url":"h","owner":{"login":"a.b_c-D9"}})");
    // "x..y" contains two dots but is not equal to "..", so it is accepted and appears unencoded
    // in the path.
    EXPECT_TRUE(client.fetch_github_repository_details("a.b_c-D9", "x..y").has_value());
}

TEST_F(ApiClientListing, EveryOperationReportsUnauthorizedWithoutAToken)
{
    // From here on requests are built without an Authorization header.
    client.clear_bearer_token();
    auto operations = operations_on("acme", "widgets");
    // These seven take no owner or repository, so operations_on() does not list them; with them
    // the list has twenty entries.
    operations.emplace_back("search", [](const ApiClient& c) { return outcome(c.fetch_github_pull_requests({})); });
    operations.emplace_back(
        "filter options", [](const ApiClient& c) { return outcome(c.fetch_github_pull_request_filter_options({})); });
    operations.emplace_back(
        "user repositories", [](const ApiClient& c) { return outcome(c.fetch_github_user_repositories()); });
    operations.emplace_back(
        "notifications", [](const ApiClient& c) { return outcome(c.fetch_github_notifications()); });
    operations.emplace_back(
        "mark read", [](const ApiClient& c) { return outcome(c.mark_notification_read("9100000001")); });
    operations.emplace_back(
        "mark done", [](const ApiClient& c) { return outcome(c.mark_notification_done("9100000001")); });
    operations.emplace_back("resolve", [](const ApiClient& c) { return outcome(c.resolve_github_asset_url("u")); });
    // The text is the same for both status mappings: "resolve" uses ApiErrors and the file
    // operations use Plain.
    for (const auto& [what, operation] : operations)
        EXPECT_EQ(operation(client), "unauthorized") << what;
    // One request per operation, twenty in all: the client does not stop a call for lack of a
    // token, and it does not repeat one after the refusal.
    EXPECT_EQ(backend.requests().size(), operations.size());
}

} // namespace
} // namespace workspace::api
