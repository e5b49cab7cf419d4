#pragma once

// The one client of the backend service. Every backend operation is a member of `ApiClient`:
// it blocks its thread until the answer is in and returns its record or an `ApiCallError`
// (api_error.h). Run them on the pool for blocking calls.
//
// Copies are cheap and share the HTTP client (connection pool, in-memory cookies) and one
// token slot, so signing in or out through one copy affects every copy at once. Copies may
// be used from any thread, several at once.
//
// Owner and repository names are accepted only when they match [A-Za-z0-9._-]+ and are not
// "." or ".."; any other name fails before a request is sent. Values put into a path are
// percent-encoded as path segments; query values are form-encoded.

#include "platform/http/client.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "workspace/api/account.h"
#include "workspace/api/api_error.h"
#include "workspace/api/github_file_responses.h"
#include "workspace/api/github_issue.h"
#include "workspace/api/github_issue_details.h"
#include "workspace/api/github_issue_search_filters.h"
#include "workspace/api/github_notification.h"
#include "workspace/api/github_pull_request.h"
#include "workspace/api/github_pull_request_checks.h"
#include "workspace/api/github_pull_request_comments.h"
#include "workspace/api/github_pull_request_details.h"
#include "workspace/api/github_pull_request_files.h"
#include "workspace/api/github_pull_request_filter_options.h"
#include "workspace/api/github_pull_request_merge.h"
#include "workspace/api/github_pull_request_reviews.h"
#include "workspace/api/github_pull_request_search_filters.h"
#include "workspace/api/github_repository_details.h"
#include "workspace/api/github_user_repository.h"
#include "workspace/telemetry/startup_crash_report.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace workspace::api {

using crash_report::StartupCrashReport;

// Where the service lives when API_BASE_URL does not say otherwise.
inline constexpr std::string_view kDefaultApiBaseUrl = "https://api.norla.example.com";

// The base URL from the value of API_BASE_URL (null when unset): the value unchanged when it
// is valid UTF-8 (an empty value stays empty, so every request then fails), else the
// built-in origin; then every trailing "/" removed.
[[nodiscard]] std::string resolve_api_base_url(const char* environment_value);

// "Norla-Desktop/<version> (<os>; <arch>)", the user agent of every backend request.
[[nodiscard]] std::string api_user_agent();

// A review comment to create: on `line` (the last line of a range) of `path` at
// `commit_id`, on the diff side `side` ("LEFT" or "RIGHT", passed through unchecked).
struct NewReviewComment {
    std::string body;
    std::string path;
    std::string commit_id;
    std::uint64_t line = 0;
    std::string side;
    std::optional<std::uint64_t> start_line; // first line of a range
    std::optional<std::string> start_side;

    bool operator==(const NewReviewComment&) const = default;
};

class ApiClient {
public:
    // The application's client: base URL from API_BASE_URL, empty token slot. Stops the
    // program with "failed to build api client" when the HTTP client cannot be set up.
    [[nodiscard]] static ApiClient create();
    // A client of the service at `base_url` (trailing "/" removed); fails only when the
    // HTTP client cannot be set up.
    [[nodiscard]] static Result<ApiClient> with_base_url(std::string base_url);

    [[nodiscard]] const std::string& base_url() const { return base_url_; }

    // The token slot, shared by every copy. A request built while a token is set carries
    // "Authorization: Bearer <token>" (token as stored; a token with control characters
    // makes that request fail before anything is sent).
    void set_bearer_token(std::string token);
    void clear_bearer_token();
    [[nodiscard]] std::optional<std::string> bearer_token() const;

    // --- Building blocks of the endpoint operations (pages never call these) ---

    // The base URL joined with `path` (its leading "/" removed) by exactly one "/".
    [[nodiscard]] std::string url_for(std::string_view path) const;
    // A request for `path` with the token when one is set.
    [[nodiscard]] platform::http::Request authed_request(platform::http::Method method, std::string_view path) const;
    // The HTTP client all copies share.
    [[nodiscard]] const platform::http::Client& http_client() const { return http_; }
    // Reports a received status to error telemetry under "api.http": 401 as an expected
    // error, any other status of 400 or more as an unexpected one ("unexpected HTTP status
    // 404"), with `method`, `route` (the path as built, without query) and `status`.
    static void record_http_status(std::string_view method, std::string_view route, std::uint16_t status);
    // The `ApiError` of a failure response: the status and the body's `error` text, or
    // "unexpected status: 422 Unprocessable Entity" when the body holds no such text.
    [[nodiscard]] static ApiCallError api_error_from_response(const platform::http::Response& response);

    // --- Sign-in, account and application ---

    // The address that starts sign-in in the browser; sends nothing.
    [[nodiscard]] std::string sign_in_with_github() const;
    // The bearer token for a one-time sign-in code; does not store it. Never sends a token.
    [[nodiscard]] ApiResult<std::string> exchange_code_for_token(std::string_view code) const;
    // The signed-in account; none when the service answers 401.
    [[nodiscard]] ApiResult<std::optional<User>> fetch_me() const;
    // Signs out at the service. The token slot is emptied whatever happens, also when the
    // request fails or gets no answer.
    ApiResult<void> sign_out();
    // `type` is "bug" or "feature"; texts are sent as given.
    ApiResult<void> submit_feedback(std::string_view type, std::string_view title, std::string_view description) const;
    ApiResult<void> submit_crash_report(const StartupCrashReport& report) const;
    // Never sends a token.
    [[nodiscard]] ApiResult<DesktopUpdateCheckResponse> check_desktop_update(
        std::string_view current_version, std::string_view platform, std::string_view arch) const;

    // --- One pull request, addressed by owner, repository and number ---

    [[nodiscard]] ApiResult<GithubPullRequestDetails> fetch_pull_request_details(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    // `body` is sent unchanged.
    [[nodiscard]] ApiResult<GithubPullRequestDescriptionUpdate> update_pull_request_description(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const;
    // Title and message are trimmed and left out when absent or blank; `expected_head_sha`
    // is always sent. A failure status gives an `ApiError` (405 and 409 mean the merge state
    // changed); `merged` false in the result is a refusal, not a failure.
    [[nodiscard]] ApiResult<GithubPullRequestMergeResult> merge_pull_request(std::string_view owner,
        std::string_view repo, std::uint64_t number, GithubPullRequestMergeMethod method,
        std::string_view expected_head_sha, std::optional<std::string_view> commit_title,
        std::optional<std::string_view> commit_message) const;
    ApiResult<void> update_pull_request_branch(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    // `pull_request_id` is the details' `node_id`.
    ApiResult<void> convert_pull_request_to_draft(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view pull_request_id) const;
    ApiResult<void> mark_pull_request_ready_for_review(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view pull_request_id) const;
    // One label or login per call.
    ApiResult<void> add_pull_request_label(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view label) const;
    ApiResult<void> remove_pull_request_label(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view label) const;
    ApiResult<void> add_pull_request_assignee(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const;
    ApiResult<void> remove_pull_request_assignee(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const;
    ApiResult<void> request_pull_request_reviewer(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const;
    ApiResult<void> remove_pull_request_reviewer(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view login) const;

    // All changed files, or only those of `commit_sha` (sent as given, even empty).
    [[nodiscard]] ApiResult<std::vector<GithubPullRequestFile>> fetch_pull_request_files(std::string_view owner,
        std::string_view repo, std::uint64_t number, std::optional<std::string_view> commit_sha = std::nullopt) const;
    [[nodiscard]] ApiResult<std::vector<GithubPullRequestCommit>> fetch_pull_request_commits(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;

    [[nodiscard]] ApiResult<std::vector<GithubPullRequestReview>> fetch_pull_request_reviews(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    // `text` is trimmed; it is left out only for an approval whose trimmed text is empty.
    [[nodiscard]] ApiResult<GithubPullRequestReview> submit_pull_request_review(std::string_view owner,
        std::string_view repo, std::uint64_t number, GithubPullRequestReviewEvent event, std::string_view text) const;

    [[nodiscard]] ApiResult<std::vector<GithubPullRequestReviewComment>> fetch_pull_request_review_comments(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    [[nodiscard]] ApiResult<GithubPullRequestReviewComment> create_pull_request_review_comment(
        std::string_view owner, std::string_view repo, std::uint64_t number, const NewReviewComment& comment) const;
    [[nodiscard]] ApiResult<GithubPullRequestReviewComment> reply_pull_request_review_comment(std::string_view owner,
        std::string_view repo, std::uint64_t number, std::uint64_t comment_id, std::string_view body) const;
    [[nodiscard]] ApiResult<GithubPullRequestReviewComment> update_pull_request_review_comment(std::string_view owner,
        std::string_view repo, std::uint64_t number, std::uint64_t comment_id, std::string_view body) const;
    ApiResult<void> delete_pull_request_review_comment(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::uint64_t comment_id) const;
    // The conversation comments; writing them goes through the issue-comment operations.
    [[nodiscard]] ApiResult<std::vector<GithubPullRequestIssueComment>> fetch_pull_request_issue_comments(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;

    [[nodiscard]] ApiResult<GithubPullRequestChecksSummary> fetch_pull_request_checks(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    [[nodiscard]] ApiResult<GithubPullRequestMergeReadiness> fetch_pull_request_merge_readiness(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;

    // --- Pull requests of a repository, addressed by branch ---

    // Title and base are trimmed (title sent even when empty); the body is trimmed and left
    // out when absent or blank; `draft` is sent only when true. Fails with "Missing pull
    // request in response" when the answer names none.
    [[nodiscard]] ApiResult<GithubPullRequest> create_pull_request(std::string_view owner, std::string_view repo,
        std::string_view head_branch, std::string_view title, std::string_view base,
        std::optional<std::string_view> body, bool draft) const;
    // None when the branch has no pull request (a 404 is an error).
    [[nodiscard]] ApiResult<std::optional<GithubPullRequest>> fetch_pull_request_for_branch(
        std::string_view owner, std::string_view repo, std::string_view branch) const;

    // ======================================================================================
    // Listing, repository, issue, file and notification operations: declared in this block,
    // defined in their own files beside this one.
    // --- begin: listing and repository operations ---

    // --- Searching pull requests across repositories ---

    // Pull requests matching `filters`, which are sent as given (callers normalise the
    // filters they keep); no paging.
    [[nodiscard]] ApiResult<std::vector<GithubPullRequest>> fetch_github_pull_requests(
        const GithubPullRequestSearchFilters& filters) const;
    // Labels, authors and assignees that can serve as filters in `repos` ("owner/name"
    // each, sent as given and in order).
    [[nodiscard]] ApiResult<GithubPullRequestFilterOptions> fetch_github_pull_request_filter_options(
        std::span<const std::string> repos) const;

    // --- A repository's lists, one page each ---

    // Pull requests in `state` ("open", "merged" or "closed", sent as given), narrowed by
    // `filters` (their `repos` play no part; list entries are sent as stored, `base` trimmed
    // and left out when blank).
    [[nodiscard]] ApiResult<GithubRepositoryPullRequestsResponse> fetch_github_repository_pull_requests(
        std::string_view owner, std::string_view repo, const GithubPullRequestSearchFilters& filters,
        std::string_view state, std::uint64_t page) const;
    // Issues in `state` ("open" or "closed"), narrowed by labels, authors, assignees and sort.
    [[nodiscard]] ApiResult<GithubRepositoryIssuesResponse> fetch_github_repository_issues(std::string_view owner,
        std::string_view repo, std::string_view state, const GithubIssueSearchFilters& filters,
        std::uint64_t page) const;

    // --- One issue and its conversation (also a pull request's, under its number) ---

    [[nodiscard]] ApiResult<GithubIssueDetails> fetch_github_repository_issue_details(
        std::string_view owner, std::string_view repo, std::uint64_t number) const;
    // Texts are sent exactly as given, an empty one included.
    [[nodiscard]] ApiResult<GithubIssueDescriptionUpdate> update_issue_description(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const;
    [[nodiscard]] ApiResult<GithubIssueDetailsComment> create_issue_comment(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::string_view body) const;
    [[nodiscard]] ApiResult<GithubIssueDetailsComment> update_issue_comment(std::string_view owner,
        std::string_view repo, std::uint64_t number, std::uint64_t comment_id, std::string_view body) const;
    ApiResult<void> delete_issue_comment(
        std::string_view owner, std::string_view repo, std::uint64_t number, std::uint64_t comment_id) const;

    // --- One repository ---

    [[nodiscard]] ApiResult<GithubRepositoryDetails> fetch_github_repository_details(
        std::string_view owner, std::string_view repo) const;
    // The README at `ref` (trimmed; none or blank asks for the default branch); none when
    // the repository has no README there (the service answers 404).
    [[nodiscard]] ApiResult<std::optional<GithubRepositoryReadme>> fetch_github_repository_readme(
        std::string_view owner, std::string_view repo, std::optional<std::string_view> ref) const;
    // Every level of the tree at `ref` (a branch, tag or commit; its "/" stay separators).
    [[nodiscard]] ApiResult<GithubRepositoryTree> fetch_github_repository_tree(
        std::string_view owner, std::string_view repo, std::string_view ref) const;
    [[nodiscard]] ApiResult<std::vector<GithubRepositoryBranch>> fetch_github_repository_branches(
        std::string_view owner, std::string_view repo) const;
    // The signed-in user's repositories, in the service's order.
    [[nodiscard]] ApiResult<std::vector<GithubUserRepository>> fetch_github_user_repositories() const;

    // --- Files and attachments ---

    // The text of `path` at `ref`; none when the service sends none.
    [[nodiscard]] ApiResult<std::optional<std::string>> fetch_github_file_content(
        std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref) const;
    // The raw bytes of `path` at `ref`; none when the service sends none. Bytes that do not
    // arrive as strict Base64 fail the call.
    [[nodiscard]] ApiResult<std::optional<std::string>> fetch_github_file_asset(
        std::string_view owner, std::string_view repo, std::string_view path, std::string_view ref) const;
    // An address the user attachment at `url` can be loaded from. A failure status gives an
    // `ApiError` with the service's message.
    [[nodiscard]] ApiResult<std::string> resolve_github_asset_url(std::string_view url) const;

    // --- Notifications of the signed-in user ---

    [[nodiscard]] ApiResult<std::vector<GithubNotification>> fetch_github_notifications() const;
    // `id` is a notification's `id`. Neither reads the answer's body.
    ApiResult<void> mark_notification_read(std::string_view id) const;
    ApiResult<void> mark_notification_done(std::string_view id) const;

    // --- end: listing and repository operations ---
    // ======================================================================================

private:
    struct TokenSlot;

    ApiClient(std::string base_url, platform::http::Client http);

    std::string base_url_;
    platform::http::Client http_;
    std::shared_ptr<TokenSlot> token_;
};

} // namespace workspace::api
